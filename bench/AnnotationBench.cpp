// The image editor's heavy paths: flattening a 4K screenshot with annotations and blur regions
// (what Copy and "Save PNG" do on the main thread), one blur region of 1000 × 1000 at radius 30,
// and one canvas frame of a large picture with 50 annotations (a drag redraws this often).
#include "annotation/AnnotationPainter.h"
#include "annotation/AnnotationState.h"
#include "annotation/BlurFilter.h"
#include "annotation/ImageFlattener.h"

#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

using namespace sw;

// Something like a screenshot: flat panels, a gradient and rows of "text".
QImage screenshot(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(40, 44, 52));
    gradient.setColorAt(1, QColor(90, 120, 160));
    painter.fillRect(image.rect(), gradient);
    painter.fillRect(QRect(width / 10, height / 10, width * 8 / 10, height * 8 / 10), Qt::white);
    QFont font;
    // Both the font size and the row step are integer divisions of the height: 2160 gives 24 px
    // letters on rows 36 px apart. A height under 60 would make the step 0 and the loop below
    // would never end.
    font.setPixelSize(height / 90);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // For a height of 2160 the baselines run from 270 to 1710, 41 rows, all within the white panel
    // (216 to 1944).
    for (int y = height / 8; y < height * 8 / 10; y += height / 60) {
        painter.drawText(width / 8, y,
                         QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789"));
    }
    return image;
}

Annotation make(AnnotationTool tool, QList<QPointF> points)
{
    Annotation annotation;
    annotation.tool = tool;
    annotation.points = std::move(points);
    annotation.strokeWidth = 4;
    return annotation;
}

AnnotationList someAnnotations(int count)
{
    AnnotationList list;
    // Each pass appends five annotations, one per tool, so the loop can overshoot count: 12 takes
    // three passes and reaches 15.
    for (int i = 0; list.size() < count; ++i) {
        // Positions are fractions of the picture. The offset runs from 0 to 0.75 and repeats after
        // ten passes; the widest shape, the arrow, then ends at 0.85, still inside.
        const double o = (i % 10) / 12.0;
        list.append(make(AnnotationTool::arrow, {{o, 0.1}, {o + 0.1, 0.3}}));
        list.append(make(AnnotationTool::rectangle, {{o, 0.4}, {o + 0.08, 0.5}}));
        Annotation text = make(AnnotationTool::text, {{o, 0.6}});
        text.textContent = QStringLiteral("Look here");
        list.append(text);
        Annotation step = make(AnnotationTool::stepCounter, {{o + 0.05, 0.7}});
        step.stepNumber = i + 1;
        list.append(step);
        QList<QPointF> stroke;
        // 40 points that move right by 0.078 of the width in all, while y cycles through five
        // levels from 0.8 to 0.816.
        for (int s = 0; s < 40; ++s)
            stroke.append({o + s * 0.002, 0.8 + (s % 5) * 0.004});
        list.append(make(AnnotationTool::pencil, stroke));
    }
    // Cuts off what the last pass added beyond count.
    list.resize(count);
    return list;
}

Annotation blurRegion(QRectF r, BlurStyle style, double radius)
{
    // The region is kept as two opposite corners: {0.15, 0.15, 0.3, 0.1} becomes (0.15, 0.15) and
    // (0.45, 0.25), on a 4K picture 1152 × 216 pixels.
    Annotation blur = make(AnnotationTool::blur, {r.topLeft(), r.bottomRight()});
    blur.blurStyle = style;
    blur.blurRadius = radius;
    return blur;
}

void BM_Flatten4KScreenshot(benchmark::State &state)
{
    // Built ahead of the loop, so drawing the test picture isn't timed.
    const QImage picture = screenshot(3840, 2160);
    AnnotationList annotations = someAnnotations(10);
    annotations.append(blurRegion({0.15, 0.15, 0.3, 0.1}, BlurStyle::gaussian, 10));
    annotations.append(blurRegion({0.5, 0.5, 0.2, 0.2}, BlurStyle::pixelate, 12));
    for (auto _ : state) {
        auto result = ImageFlattener::render(picture, annotations);
        benchmark::DoNotOptimize(result.png.size());
    }
}
BENCHMARK(BM_Flatten4KScreenshot)->Unit(benchmark::kMillisecond);

void BM_Flatten4KWithoutPNG(benchmark::State &state)
{
    const QImage picture = screenshot(3840, 2160);
    AnnotationList annotations = someAnnotations(10);
    // Only the gaussian region here, so the gap to BM_Flatten4KScreenshot includes the pixelated
    // region as well as the PNG.
    annotations.append(blurRegion({0.15, 0.15, 0.3, 0.1}, BlurStyle::gaussian, 10));
    for (auto _ : state) {
        // Blurring comes first and the annotations are painted on its result, so the blur doesn't
        // smear them.
        QImage out = BlurFilter::compositeBlurRegions(picture, annotations);
        QPainter painter(&out);
        const AnnotationPainter drawer(AnnotationPainter::Style::exported);
        for (const Annotation &annotation : annotations)
            drawer.draw(painter, annotation, QRectF(out.rect()));
        painter.end();
        benchmark::DoNotOptimize(out.constBits());
    }
}
BENCHMARK(BM_Flatten4KWithoutPNG)->Unit(benchmark::kMillisecond);

void BM_GaussianRegion1000Radius30(benchmark::State &state)
{
    const QImage picture = screenshot(2000, 2000);
    // Half of 2000 in each direction: 1000 × 1000 pixels starting at (500, 500).
    const AnnotationList region = {blurRegion({0.25, 0.25, 0.5, 0.5}, BlurStyle::gaussian, 30)};
    for (auto _ : state) {
        QImage out = BlurFilter::compositeBlurRegions(picture, region);
        benchmark::DoNotOptimize(out.constBits());
    }
}
BENCHMARK(BM_GaussianRegion1000Radius30)->Unit(benchmark::kMillisecond);

// One drag frame: the 2880 × 1800 picture fitted into a 1400 × 860 canvas, then 50 annotations.
void BM_CanvasFrame50Annotations(benchmark::State &state)
{
    const QImage picture = screenshot(2880, 1800);
    const AnnotationList annotations = someAnnotations(50);
    QImage canvas(1400, 860, QImage::Format_ARGB32_Premultiplied);
    // Centred across the canvas: (1400 - 1375.2) / 2 = 12.4 on either side.
    const QRectF frame(12.4, 0, 1375.2, 860);
    const AnnotationPainter drawer(AnnotationPainter::Style::canvas);
    for (auto _ : state) {
        // A new painter starts with default hints, so the smooth scaling has to be set again for
        // each frame.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(frame, picture);
        // The last flag is true just for the final annotation, found by comparing addresses. The
        // loop must therefore go by reference; a copy would never match.
        for (const Annotation &annotation : annotations)
            drawer.draw(painter, annotation, frame, &annotation == &annotations.back());
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_CanvasFrame50Annotations)->Unit(benchmark::kMillisecond);

} // namespace
