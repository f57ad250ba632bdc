// A log for people reading a console: lines are written as a reader of the rich-text
// subset would see them, without their tags ("<color=cyan>[Chat]</color> x" reads
// "[Chat] x"). Text from peers that a line quotes is escaped where it is logged, so it
// still reads as it was written.
#pragma once

#include <memory>

#include "engine/core/Log.h"

namespace brisko {

class PlainTextLogger : public ILogger {
public:
    explicit PlainTextLogger(std::shared_ptr<ILogger> inner) : _inner(std::move(inner)) {}
    void Write(LogLevel level, std::string_view text) override;

private:
    std::shared_ptr<ILogger> _inner;
};

}  // namespace brisko
