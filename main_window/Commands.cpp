// Hint splitting and look-up in the command list.
#include "main_window/Commands.h"

#include <stdexcept>

std::string GetShortHint(const std::string& hint) {
    const std::size_t bar = hint.find('|');
    return bar == std::string::npos ? hint : hint.substr(0, bar);
}

std::string GetLongHint(const std::string& hint) {
    const std::size_t bar = hint.find('|');
    return bar == std::string::npos ? hint : hint.substr(bar + 1);
}

const TActionDef& ActionDef(const std::string& name) {
    for (const TActionDef& def : kActionDefs)
        if (name == def.Name) return def;
    throw std::out_of_range("no command " + name);
}
