// The size labels of four image cards whose captions hold no size ("Image"), each over a 60 MB
// stored file: what the main thread pays every time the drawer shows them.
#include "core/ClipboardItem.h"
#include "core/ImageStore.h"
#include "core/ItemImages.h"
#include "platform/ImageUtils.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void BM_SizeLabelsOfFour60MBImages(benchmark::State &state)
{
    QTemporaryDir dir;
    sw::ImageStore images(dir.path());
    QImage picture(4000, 3000, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QByteArray png = sw::ImageUtils::encodePNG(picture);
    QList<sw::ClipboardItem> items;
    for (int i = 0; i < 4; ++i) {
        sw::ClipboardItem item;
        item.type = sw::ClipboardItem::ClipboardType::Image;
        item.content = QStringLiteral("Image");
        item.hasImage = true;
        // A real header, then filler up to 60 MB (written, so it is read from the page cache).
        QByteArray bytes = png;
        bytes.append(QByteArray(60 * 1000 * 1000 - png.size(), '\x5a'));
        images.write(item.id, bytes);
        items.append(item);
    }
    for (auto _ : state) {
        for (const sw::ClipboardItem &item : items)
            benchmark::DoNotOptimize(sw::ItemImages::dimensionsText(item, images));
    }
}
BENCHMARK(BM_SizeLabelsOfFour60MBImages)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
