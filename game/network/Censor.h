// The word filter's matcher: each entry is a regular expression (PCRE2, UTF, Unicode
// properties, caseless), and every match is masked with one '*' per code point.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace brisko::Censored {

class Censor {
public:
    Censor() = default;
    /// Compiles the entries once. An empty entry or one that does not compile is skipped
    /// with a warning; it stays in CensoredWords but masks nothing.
    explicit Censor(const std::vector<std::string>& words);

    /// A copy of the entries given, in order.
    std::vector<std::string> CensoredWords;

    /// The text with every match of every entry masked; entries apply in list order, each
    /// on the result of the one before. Empty or white-space text comes back unchanged.
    std::string CensorText(const std::string& text) const;

    /// Entries that compiled and are applied.
    size_t ActiveCount() const { return _patterns.size(); }

private:
    struct Pattern;
    std::vector<std::shared_ptr<const Pattern>> _patterns;
};

/// True when the text is empty or holds only white space (ASCII and Unicode spaces).
bool IsNullOrWhiteSpace(const std::string& text);
/// The text without leading and trailing white space.
std::string Trim(const std::string& text);

}  // namespace brisko::Censored
