/*
 * Runs first-order stages: the initialise routine builds a state block in place, the update
 * routine starts a glide from the current coefficients to new ones (or parks them while a glide
 * runs), and the three process routines share one template whose output form is fixed at compile
 * time. During a glide the smoothing coefficient and gain are crossfaded with weights 0.5 + h and
 * 0.5 - h. The value h follows a half cosine made by a two-term recurrence, so no trigonometry
 * runs per sample. When a glide ends, a parked update starts the next one at once.
 */
#include "Audio/Filters/FirstOrderRoutines.h"

#include "Audio/Filters/CDCDAWCall.h"
#include "Audio/Filters/MorphLength.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace tal {

namespace {

constexpr double kGlideSeconds = 0.015;

enum class Output { LowPass, HighPass, HighPassGain };

CFirstOrderState& firstOrderStateOf(double* block) { return *reinterpret_cast<CFirstOrderState*>(block); }

// h starts at 0.5 cos 0, and hp is the value one step earlier, 0.5 cos(-theta) = 0.5 sin(pi/2 -
// theta); h' = f h - hp then gives 0.5 cos(pi j / n). With n = 4, f ≈ 1.414 and h runs 0.5, 0.354,
// 0, -0.354, -0.5, so the weight on the old k falls from 1 to 0.
void startGlide(CFirstOrderState& s) noexcept {
    const double theta = std::numbers::pi / s.n;
    s.h = 0.5;
    s.hp = 0.5 * std::sin(std::numbers::pi / 2.0 - theta);
    s.f = 2.0 * std::cos(theta);
    s.remaining = s.n;
}

template <Output O>
void process(CFirstOrderState& st, const double* in, double* out, int n) noexcept {
    int i = 0;
    while (i < n) {
        double s = st.s;
        if (st.remaining <= 0) {
            const double k = st.k, g = st.g;
            for (; i < n; ++i) {
                const double x = in[i];
                s = (x - s) * k + s;
                if constexpr (O == Output::LowPass)
                    out[i] = s;
                else if constexpr (O == Output::HighPass)
                    out[i] = x - s;
                else
                    out[i] = g * (x - s);
            }
            st.s = s;
            return;
        }
        // The glide part stops at whichever comes first, the end of the block or the end of the
        // glide. With 5 glide samples left and 12 samples to go, 5 samples glide and the next pass
        // of the while runs the other 7 in the steady loop.
        const int end = i + std::min(n - i, static_cast<int>(st.remaining));
        const double k = st.k, g = st.g, tk = st.tk, tg = st.tg, f = st.f;
        double h = st.h, hp = st.hp;
        for (int j = i; j < end; ++j) {
            const double x = in[j];
            const double a = 0.5 + h;
            const double b = 0.5 - h;
            s = (a * k + b * tk) * (x - s) + s;
            if constexpr (O == Output::LowPass)
                out[j] = s;
            else if constexpr (O == Output::HighPass)
                out[j] = x - s;
            else
                out[j] = (a * g + b * tg) * (x - s);
            const double hn = f * h - hp;
            hp = h;
            h = hn;
        }
        st.s = s;
        st.h = h;
        st.hp = hp;
        st.remaining -= end - i;
        i = end;
        // After the last glide sample the targets become the current values. g is copied only in
        // the gain form, the only form whose steady loop reads it.
        if (st.remaining == 0) {
            st.k = st.tk;
            if constexpr (O == Output::HighPassGain)
                st.g = st.tg;
            // An update that came during this glide starts from the values just reached, still
            // inside this block.
            if (st.pending) {
                st.tk = st.pk;
                st.tg = st.pg;
                st.pending = 0;
                startGlide(st);
            }
        }
    }
}

template <Output O>
void processFirstOrderCall(CDCDAWCall& call) noexcept {
    if (call.count <= 0)
        return;
    // The frame's blocks are output, state and input, in that order.
    CFirstOrderState& st = firstOrderStateOf(call.blocks[1]);
    process<O>(st, call.blocks[2], call.blocks[0], call.count);
    // s - s is 0 for a finite s, NaN otherwise: the same as !std::isfinite(st.s).
    if (st.s - st.s != 0.0) [[unlikely]]
        st.s = 0.0;
}

} // namespace

void DCDAW_fltlphp1i(CDCDAWCall& call) noexcept {
    if (call.count < 3)
        return;
    const double* c = call.blocks[1];
    // Placement new zero-initialises the whole block, so the smoother, the remaining count and the
    // pending flag all start at 0. For example, a1 = -0.9 gives k = 0.1.
    CFirstOrderState& s = *new (call.blocks[0]) CFirstOrderState{};
    s.k = c[2] + 1.0;
    s.g = c[1] / c[2];
    s.n = morphLengthSamples(kGlideSeconds, call.real);
}

void DCDAW_fltlphp1u(CDCDAWCall& call) noexcept {
    if (call.count < 3)
        return;
    const double* c = call.blocks[1];
    CFirstOrderState& s = firstOrderStateOf(call.blocks[0]);
    // While a glide runs only the latest update is kept; a second one overwrites pk and pg.
    if (s.remaining != 0) {
        s.pending = 1;
        s.pk = c[2] + 1.0;
        s.pg = c[1] / c[2];
        return;
    }
    // The new glide starts from the current k and g, which equal the last targets once a glide has
    // ended.
    s.tk = c[2] + 1.0;
    s.tg = c[1] / c[2];
    startGlide(s);
}

void DCDAW_fltlp1(CDCDAWCall& call) noexcept { processFirstOrderCall<Output::LowPass>(call); }
void DCDAW_flthp1(CDCDAWCall& call) noexcept { processFirstOrderCall<Output::HighPass>(call); }
void DCDAW_flthp1g(CDCDAWCall& call) noexcept { processFirstOrderCall<Output::HighPassGain>(call); }

} // namespace tal
