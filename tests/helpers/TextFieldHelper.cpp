// Another application for the X11 tests: one Qt line edit in a window of its own, whose text is
// written to a file after every change. Arguments: the file, then "password" for a password
// field.
#include <QApplication>
#include <QFile>
#include <QLineEdit>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    const QString path = args.at(1);
    QLineEdit field;
    field.setObjectName(QStringLiteral("field"));
    field.setAccessibleName(QStringLiteral("Test field"));
    if (args.size() > 2 && args.at(2) == QLatin1String("password"))
        field.setEchoMode(QLineEdit::Password);
    field.setWindowTitle(QStringLiteral("Stashwell test field"));
    field.resize(400, 40);
    // Replaced whole by a rename, without waiting for the disk: readers never see half a text,
    // and a benchmark reading it measures typing, not the disk.
    const auto save = [&path](const QString &text) {
        const QString temporary = path + QStringLiteral(".new");
        QFile file(temporary);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(text.toUtf8());
            file.close();
            std::rename(QFile::encodeName(temporary).constData(),
                        QFile::encodeName(path).constData());
        }
    };
    QObject::connect(&field, &QLineEdit::textChanged, &field, save);
    save(QString());
    field.show();
    return app.exec();
}
