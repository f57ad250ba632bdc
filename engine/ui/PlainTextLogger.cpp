#include "engine/ui/PlainTextLogger.h"

#include "engine/ui/Widgets.h"

namespace brisko {

void PlainTextLogger::Write(LogLevel level, std::string_view text) {
    if (!_inner) return;
    // Only a line that may hold a tag is parsed.
    if (text.find('<') == std::string_view::npos) {
        _inner->Write(level, text);
        return;
    }
    _inner->Write(level, PlainText(text));
}

}  // namespace brisko
