#pragma once
#include <QString>
#include <QStringList>

class QWidget;

// Asks where to save a file: a caption, a suggested path and the file types offered as filters
// ("Excel 工作簿 (*.xlsx)"). Returns the path chosen (empty when cancelled); chosenFilter gets the
// filter that was selected.
QString AskSaveFileName(QWidget *parent, const QString &caption, const QString &suggestedPath,
                        const QStringList &filters, QString *chosenFilter);

// Shows the file dialogs. Tests install their own instead, so that no dialog ever waits.
class FileDialogPresenter {
public:
    virtual ~FileDialogPresenter() = default;
    virtual QString SaveFileName(QWidget *parent, const QString &caption, const QString &suggestedPath,
                                 const QStringList &filters, QString *chosenFilter) = 0;
};
// Installs a presenter (nullptr restores the real dialogs). Not owned.
void SetFileDialogPresenter(FileDialogPresenter *presenter);
