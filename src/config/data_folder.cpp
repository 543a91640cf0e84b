#include "config/data_folder.h"

#include <cstdlib>

std::string defaultDataFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome == '/') {
        return std::string(dataHome) + "/originality";
    }
    const char* home = std::getenv("HOME");
    if (home && *home) {
        return std::string(home) + "/.local/share/originality";
    }
    return {};
}
