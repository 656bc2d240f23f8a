/*
 * Keeps one process-wide handler in a function-local static; CloseCommand calls it when one is set
 * and otherwise does nothing.
 */
#include "foundation/ui/WorkspaceHost.h"

#include <utility>

namespace {

std::function<void(const QString &)> &Handler()
{
    static std::function<void(const QString &)> handler;
    return handler;
}

} // namespace

void SetCloseCommandHandler(std::function<void(const QString &formName)> handler)
{
    Handler() = std::move(handler);
}

void CloseCommand(const QString &formName)
{
    if (Handler()) Handler()(formName);
}
