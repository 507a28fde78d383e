/*
 * Times a DesktopEntryIndex over 400 generated .desktop files: a full rescan followed by a lookup
 * by id, and a lookup by window class together with the check for changed folders. Both benchmarks
 * write their files through Folder before the timed loop.
 */
#include "platform/DesktopEntryIndex.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// An application folder the size of a full desktop installation, with localized names.
struct Folder
{
    Folder()
    {
        // QFile::open() creates no missing directories, so the subfolder has to exist before the
        // first file is written.
        QDir().mkpath(dir.filePath(QStringLiteral("applications")));
        for (int i = 0; i < 400; ++i) {
            QFile file(
                dir.filePath(QStringLiteral("applications/org.example.App%1.desktop").arg(i)));
            file.open(QIODevice::WriteOnly);
            QByteArray contents = "[Desktop Entry]\nType=Application\nName=App " +
                                  QByteArray::number(i) + "\nExec=app" + QByteArray::number(i) +
                                  " %U\nIcon=app\nStartupWMClass=App" + QByteArray::number(i) +
                                  "\n";
            for (const char *locale : {"de", "fr", "es", "it", "pt_BR", "ja", "zh_CN", "ru"})
                contents += "Name[" + QByteArray(locale) + "]=App " + QByteArray::number(i) + "\n";
            contents += "[Desktop Action new]\nName=New\nExec=app --new\n";
            file.write(contents);
        }
    }
    // Removes the files when it is destroyed, so the Folder has to outlive the index's scans.
    QTemporaryDir dir;
};

void BM_ScanFourHundredEntries(benchmark::State &state)
{
    Folder folder;
    sw::DesktopEntryIndex index({folder.dir.filePath(QStringLiteral("applications"))});
    for (auto _ : state) {
        index.rescan();
        benchmark::DoNotOptimize(index.findById(QStringLiteral("org.example.App1")));
    }
}
BENCHMARK(BM_ScanFourHundredEntries)->Unit(benchmark::kMillisecond);

void BM_LookUpByWmClassWithUnchangedFolders(benchmark::State &state)
{
    Folder folder;
    sw::DesktopEntryIndex index({folder.dir.filePath(QStringLiteral("applications"))});
    // Keeps the full scan out of the timed loop.
    index.rescan();
    for (auto _ : state) {
        // The last entry written has StartupWMClass=App399: the second argument equals it, the
        // first differs in case.
        benchmark::DoNotOptimize(
            index.findByWmClass(QStringLiteral("app399"), QStringLiteral("App399")));
        benchmark::DoNotOptimize(index.rescanIfChanged());
    }
}
BENCHMARK(BM_LookUpByWmClassWithUnchangedFolders)->Unit(benchmark::kMicrosecond);

} // namespace
