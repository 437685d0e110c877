// The progress line of a cut of several pictures: one line on a terminal, redrawn in place.
#pragma once

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

namespace cli {

/// "12/240 pictures, 1.3 s left"; just "0/240 pictures" while nothing is done to estimate from.
[[nodiscard]] std::string ProgressText(std::size_t done, std::size_t total, double secondsLeft);

/// Keeps the progress line on a terminal stream: drawn after a carriage return, and wiped with
/// spaces before any other text goes out, so lines of other text never run into it. Not
/// locked: the caller serialises all output.
class TProgressLine {
  public:
    /// Draws nothing at all unless shown.
    TProgressLine(std::ostream& terminal, std::size_t total, bool shown);
    TProgressLine(const TProgressLine&) = delete;
    TProgressLine& operator=(const TProgressLine&) = delete;

    /// Wipes the line (before other text is written to either stream).
    void Hide();
    /// Draws the line again with the current count.
    void Show();
    /// Counts one more finished picture and redraws the line.
    void PictureDone();
    /// Draws the final count and ends the line.
    void Finish();

  private:
    std::ostream& FTerminal;
    std::size_t FTotal;
    bool FShown;
    std::size_t FDone = 0;
    std::size_t FWidth = 0;  // characters of the line on the terminal now
    std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
};

}  // namespace cli
