// A stand-in for the program the updater replaces: prints the last line of its own file (the
// tests append "build=NAME" to copies of it), then runs until its standard input closes.
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QFile self(QCoreApplication::applicationFilePath());
    if (!self.open(QIODevice::ReadOnly)) return 2;
    const QByteArray bytes = self.readAll();
    self.close();
    const QByteArray tag = bytes.trimmed().mid(bytes.trimmed().lastIndexOf('\n') + 1);
    std::printf("%s\n", tag.constData());
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
