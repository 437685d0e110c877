// parcellon-cli-docs: writes the man page or the bash completion of parcellon-cli from its help
// table, so that neither is kept by hand beside the program.
//   parcellon-cli-docs man DATE OUTPUT      (DATE as YYYY-MM-DD)
//   parcellon-cli-docs bash-completion OUTPUT
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/cli/docs/BashCompletion.h"
#include "tools/cli/docs/ManPage.h"

namespace {

int Write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::cerr << "parcellon-cli-docs: cannot write " << path << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string what = argc > 1 ? argv[1] : "";
        if (what == "man" && argc == 4) return Write(argv[3], cli::ManPage(argv[2]));
        if (what == "bash-completion" && argc == 3) return Write(argv[2], cli::BashCompletion());
        std::cerr << "usage: parcellon-cli-docs man DATE OUTPUT\n"
                     "       parcellon-cli-docs bash-completion OUTPUT\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "parcellon-cli-docs: " << e.what() << "\n";
        return 1;
    }
}
