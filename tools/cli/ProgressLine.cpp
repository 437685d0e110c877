// The progress line: counts, the estimate of the time left, and drawing in place.
#include "tools/cli/ProgressLine.h"

#include <cstdio>

namespace cli {

std::string ProgressText(std::size_t done, std::size_t total, double secondsLeft) {
    std::string text = std::to_string(done) + "/" + std::to_string(total) + " pictures";
    if (done == 0) return text;
    char left[32];
    std::snprintf(left, sizeof left, ", %.1f s left", secondsLeft < 0 ? 0.0 : secondsLeft);
    return text + left;
}

TProgressLine::TProgressLine(std::ostream& terminal, std::size_t total, bool shown)
    : FTerminal(terminal), FTotal(total), FShown(shown) {}

void TProgressLine::Hide() {
    if (!FShown || FWidth == 0) return;
    // Spaces rather than an erase sequence: every terminal, Windows consoles included, has them.
    FTerminal << '\r' << std::string(FWidth, ' ') << '\r' << std::flush;
    FWidth = 0;
}

void TProgressLine::Show() {
    if (!FShown) return;
    // The pictures done so far set the pace for the rest, however many run at once.
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
    const double left =
        FDone == 0 ? 0.0
                   : elapsed * static_cast<double>(FTotal - FDone) / static_cast<double>(FDone);
    const std::string text = ProgressText(FDone, FTotal, left);
    FTerminal << '\r' << text;
    if (text.size() < FWidth) FTerminal << std::string(FWidth - text.size(), ' ') << '\r' << text;
    FTerminal << std::flush;
    FWidth = text.size();
}

void TProgressLine::PictureDone() {
    if (FDone < FTotal) ++FDone;
    Show();
}

void TProgressLine::Finish() {
    if (!FShown) return;
    Show();
    FTerminal << '\n' << std::flush;
    FWidth = 0;
}

}  // namespace cli
