/*
 * Prints embedded resource files under :/site. A named file prints as name=content with outer
 * whitespace trimmed. With no names, every file is listed recursively, sorted, with the ":/site/"
 * prefix cut off so that print can add it back.
 */
#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

void print(const QString& name) {
    QFile file(QStringLiteral(":/site/") + name);
    if (!file.open(QIODevice::ReadOnly))
        std::printf("%s missing\n", name.toUtf8().constData());
    else
        std::printf("%s=%s\n", name.toUtf8().constData(), file.readAll().trimmed().constData());
}

}  // namespace

// Each embedded file named as "name=content", or "name missing"; without names, every embedded
// file, sorted.
void show_files(int argc, char** argv) {
    QStringList names;
    for (int i = 1; i < argc; ++i) names << QString::fromUtf8(argv[i]);
    if (names.isEmpty()) {
        for (QDirIterator it(QStringLiteral(":/site"), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            names << it.next().mid(QStringLiteral(":/site/").size());
        names.sort();
    }
    for (const QString& name : names) print(name);
}
