// Prints each embedded file named on the command line as "name=content", or "name missing".
#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        QFile file(QStringLiteral(":/site/") + QString::fromUtf8(argv[i]));
        if (!file.open(QIODevice::ReadOnly))
            std::printf("%s missing\n", argv[i]);
        else
            std::printf("%s=%s\n", argv[i], file.readAll().trimmed().constData());
    }
}
