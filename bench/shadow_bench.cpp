#include "views/shadow_paint.h"

#include <benchmark/benchmark.h>

namespace {

using namespace brindle;

// The bubble's shadow (744 × 222, corner 22, blur 18, 8 down) as it is drawn on every frame of
// the opening motion, at one and two pixels per point; the size changes on every iteration, as
// it does while the springs move.
void stretched(benchmark::State& state) {
    const double scale = static_cast<double>(state.range(0));
    double grow = 0;
    for (auto _ : state) {
        grow = grow > 20 ? 0 : grow + 0.37;
        benchmark::DoNotOptimize(hollowShadow(QSizeF(724 + grow, 202 + grow), 22, 18, 8, scale));
    }
}
BENCHMARK(stretched)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void drawnWhole(benchmark::State& state) {
    const double scale = static_cast<double>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(renderHollowShadow(QSizeF(744, 222), 22, 18, 8, scale));
}
BENCHMARK(drawnWhole)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
