/*
 * Routes save-file requests through one replaceable presenter pointer, which starts at a built-in
 * presenter that runs a modal QFileDialog in save mode. The dialog's preselected type and its
 * default suffix both come from the "*.ext" patterns inside the filter strings.
 */
#include "foundation/ui/FileDialogs.h"

#include "foundation/ui/untDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The suffix a filter such as "CSV 文件 (*.csv)" gives its files.
QString SuffixOf(const QString &filter)
{
    // Takes the word characters after the first "*.", so "(*.xlsx)" gives "xlsx"; a filter without
    // such a pattern gives an empty suffix.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}

class DialogPresenter : public FileDialogPresenter {
public:
    QString SaveFileName(QWidget *parent, const QString &caption, const QString &suggestedPath,
                         const QStringList &filters, QString *chosenFilter) override
    {
        QFileDialog dialog(parent, caption, suggestedPath);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters(filters);
        const QString suffix = QFileInfo(suggestedPath).suffix();
        // Preselects the filter whose suffix matches the suggested path's, the last one if several
        // match; with no match the dialog keeps its default selection.
        for (const QString &filter : filters)
            if (SuffixOf(filter) == suffix) dialog.selectNameFilter(filter);
        dialog.setDefaultSuffix(SuffixOf(dialog.selectedNameFilter()));
        // A name typed without a type gets the selected filter's suffix, and this is kept in step
        // when the user switches filters.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog](const QString &filter) { dialog.setDefaultSuffix(SuffixOf(filter)); });
        dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("保存在："));
        dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
        dialog.setLabelText(QFileDialog::FileType, QStringLiteral("保存类型："));
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("保存"));
        dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
        dialog.setFont(DialogFont());
        // Cancelling returns an empty string and leaves chosenFilter untouched.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        if (chosenFilter) *chosenFilter = dialog.selectedNameFilter();
        return dialog.selectedFiles().constFirst();
    }
};

DialogPresenter dialogPresenter;
FileDialogPresenter *presenter = &dialogPresenter;

} // namespace

void SetFileDialogPresenter(FileDialogPresenter *p)
{
    // A null pointer reinstalls the built-in dialog.
    presenter = p ? p : &dialogPresenter;
}

QString AskSaveFileName(QWidget *parent, const QString &caption, const QString &suggestedPath,
                        const QStringList &filters, QString *chosenFilter)
{
    return presenter->SaveFileName(parent, caption, suggestedPath, filters, chosenFilter);
}
