// The Pernix printouts: the configuration, a channel's status and the general status, each built in
// one text of bounded size and written in one piece.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "motion/posinstr/pernix.h"

namespace {

// Limit in characters for one whole printout, line ends included.
constexpr size_t kTextMax = 999;
// Each width is that of the longest label in its printouts, such as "Filt Cut Freq" (13) and
// "Filter Overflow" (15), so the equals signs line up. A longer label would push its own out of
// line.
constexpr int kConfigWidth = 13, kStatusWidth = 15;

// A printout under construction: a line that no longer fits ends it.
struct Printout {
    std::string text;
    bool full = false;

    // Formats one piece and appends it whole or not at all. Once a piece has been refused, later
    // ones are dropped too, even if they would fit, so the text is cut at its end and never has a
    // gap in the middle.
    void add(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (full)
            return;
        char line[256];
        va_list args;
        va_start(args, format);
        // A piece longer than 255 characters is cut here, before the total is checked.
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        // With 990 characters held, a piece of 12 would make 1002, so it is dropped and the
        // printout closes at 990.
        if (text.size() + std::string(line).size() > kTextMax) {
            full = true;
            return;
        }
        text += line;
    }

    // Hands over the text in a single fputs and flushes it, so it does not linger in the stream's
    // buffer. A null stream prints nothing.
    void write(FILE *stream) const
    {
        if (stream == nullptr)
            return;
        std::fputs(text.c_str(), stream);
        std::fflush(stream);
    }
};

}  // namespace

void pernix_print_config(FILE *stream, const pernixConfig *c)
{
    Printout p;
    p.add("PERNIX configuration:\r\n");
    p.add("  %-*s =", kConfigWidth, "Diag Opts");
    bool any = false;
    // Only options 1 to 9 are listed: diag_opts 3 prints "1 2". If none of these bits is set the
    // line ends in 0, even when a higher bit is.
    for (int n = 1; n <= 9; ++n) {
        if (c->diag_opts & (1u << (n - 1))) {
            p.add(" %d", n);
            any = true;
        }
    }
    p.add(any ? "\r\n" : " 0\r\n");
    p.add("  %-*s = %d\r\n", kConfigWidth, "Prim Chan ID", int(c->primary));
    for (int i = 0; i < PERNIX_CHANNELS; ++i) {
        const pernixChannel &ch = c->channel[i];
        // The heading counts positions, while "Chan ID" shows the stored id, which is 0 for a
        // channel the file did not define.
        p.add("Channel %d:\r\n", i + 1);
        p.add("  %-*s = %d\r\n", kConfigWidth, "Chan ID", int(ch.id));
        p.add("  %-*s = %d\r\n", kConfigWidth, "Disabled", int(ch.disabled));
        p.add("  %-*s = %d\r\n", kConfigWidth, "Output Type", int(ch.output_type));
        p.add("  %-*s = %d\r\n", kConfigWidth, "Polarity", int(ch.polarity));
        p.add("  %-*s = %d\r\n", kConfigWidth, "Resolution", int(ch.resolution));
        p.add("  %-*s = %d\r\n", kConfigWidth, "Filt Cut Freq", int(ch.filter));
        p.add("  %-*s = %d\r\n", kConfigWidth, "Nom Data Rate", int(ch.data_rate));
        p.add("  %-*s = %g\r\n", kConfigWidth, "Scale Factor", ch.scale);
        p.add("  %-*s = \"%s\"\r\n", kConfigWidth, "Label", ch.label);
    }
    p.write(stream);
}

// The strength is looked at only when strength_read is true; otherwise its line is left out. The
// average and any_error fields of the record are not printed.
void pernix_print_chan_status(FILE *stream, const pernixChanStatus *s, bool strength_read, uint16_t strength)
{
    Printout p;
    p.add("  %-*s = %d\r\n", kStatusWidth, "Chan ID", int(s->channel));
    p.add("  %-*s = %d\r\n", kStatusWidth, "Disabled", int(s->disabled));
    p.add("  %-*s = %d\r\n", kStatusWidth, "PLL Error", int(s->pll_error));
    p.add("  %-*s = %d\r\n", kStatusWidth, "Velocity Error", int(s->velocity_error));
    p.add("  %-*s = %d\r\n", kStatusWidth, "Filter Overflow", int(s->filter_overflow));
    p.add("  %-*s = %d\r\n", kStatusWidth, "Glitch Detected", int(s->glitch));
    p.add("  %-*s = %d\r\n", kStatusWidth, "Meas Sig Lost", int(s->meas_lost));
    p.add("  %-*s = %d\r\n", kStatusWidth, "Ref Sig Lost", int(s->ref_lost));
    p.add("  %-*s = %d\r\n", kStatusWidth, "Phase Overflow", int(s->phase_overflow));
    if (strength_read)
        p.add("  %-*s = %d\r\n", kStatusWidth, "Sig Strength", int(strength));
    p.write(stream);
}

void pernix_print_gen_status(FILE *stream, const pernixGenStatus *s)
{
    Printout p;
    // With one-digit values each line takes 23 characters, so all seven come to 161, far below the
    // limit.
    p.add("  %-*s = %d\r\n", kStatusWidth, "Int Pending", int(s->int_pending));
    p.add("  %-*s = %d\r\n", kStatusWidth, "DLL0 Locked", int(s->dll0_locked));
    p.add("  %-*s = %d\r\n", kStatusWidth, "DLL1 Locked", int(s->dll1_locked));
    p.add("  %-*s = %d\r\n", kStatusWidth, "PLL Locked", int(s->pll_locked));
    p.add("  %-*s = %d\r\n", kStatusWidth, "Ref Present", int(s->ref_present));
    p.add("  %-*s = %d\r\n", kStatusWidth, "PLL Error", int(s->pll_error));
    p.add("  %-*s = %d\r\n", kStatusWidth, "Meas Error", int(s->meas_error));
    p.write(stream);
}
