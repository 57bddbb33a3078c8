// Times one rescale of the whole launcher form over alternating sizes, and
// the paint of a glowing button against the same button without its glow.
// Each figure is printed with its peer from the same run and their ratio.
//
//   bench_scaling              timings
//   bench_scaling --rescales N only N rescales, for counting instructions
//                              under callgrind (see bench/README.md)

#include "appfonts.h"
#include "qgraphicsgloweffect.h"
#include "testform.h"
#include "ui_testform.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSize>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Sizes a player reaches by dragging an edge; each differs from the one
// before it, so every call rescales.
const QSize sizes[] = {{1200, 571}, {974, 571}, {1100, 645}, {800, 469}, {1300, 762}, {700, 600}};
constexpr int sizeCount = int(sizeof(sizes) / sizeof(sizes[0]));

void rescale(testform& window, int calls)
{
    for (int i = 0; i < calls; ++i) {
        const QSize& size = sizes[i % sizeCount];
        window.customResize(size.width(), size.height());
    }
}

// Milliseconds per call of work, over calls calls.
template <typename Work> double millisecondsPerCall(int calls, Work work)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < calls; ++i)
        work(i);
    return double(timer.nsecsElapsed()) / 1e6 / calls;
}

void benchRescale(testform& window)
{
    constexpr int calls = 600;
    rescale(window, sizeCount); // warm: style sheets parsed, caches filled
    const double rescaleMs = millisecondsPerCall(calls, [&](int i) {
        const QSize& size = sizes[i % sizeCount];
        window.customResize(size.width(), size.height());
    });
    window.customResize(974, 571);
    const double paintMs = millisecondsPerCall(100, [&](int) { window.grab(); });
    std::printf("rescale of the whole form: %.3f ms per call (%d calls over %d sizes)\n", rescaleMs,
                calls, sizeCount);
    std::printf("  peer: one paint of the whole form (grab): %.3f ms; rescale / paint = %.2f\n",
                paintMs, rescaleMs / paintMs);
    std::printf("  against a 16 ms frame: %.1f %%\n", rescaleMs / 16.0 * 100.0);
}

void benchGlow(testform& window)
{
    QPushButton* button = window.ui->btnPlay_2;
    constexpr int calls = 400;
    button->grab(); // warm
    const double plainMs = millisecondsPerCall(calls, [&](int) { button->grab(); });
    auto* glow = new QGraphicsGlowEffect;
    glow->setStrength(1);
    glow->setBlurRadius(4);
    button->setGraphicsEffect(glow);
    button->grab();
    const double glowMs = millisecondsPerCall(calls, [&](int) { button->grab(); });
    button->setGraphicsEffect(nullptr);
    std::printf("paint of a %dx%d button (grab): plain %.3f ms, glowing %.3f ms; glowing / plain "
                "= %.2f\n",
                button->width(), button->height(), plainMs, glowMs, glowMs / plainMs);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resources);
    registerBundledFonts();
    // The window reads and writes its working folder; nothing answers on
    // this address, so the manifest fetch fails at once and stays local.
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    qputenv("KESTRUNE_BASE_URL", "http://127.0.0.1:9/");

    testform window;
    window.show();
    QApplication::processEvents();

    if (argc == 3 && std::strcmp(argv[1], "--rescales") == 0) {
        rescale(window, std::atoi(argv[2]));
        return 0;
    }
    benchRescale(window);
    benchGlow(window);
    return 0;
}
