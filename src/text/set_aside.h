#pragma once
// Passages of an article that a check sets aside: what it quotes (in “…” 「…」 『…』, or as a block
// quotation of its document), its reference list, and the set phrases of a user's list (a company's
// name and slogan, legal boilerplate). A set-aside passage is not queried and is counted neither
// as original nor as copied. Pure functions over code page 936 text, safe on any thread.

#include "text/gbk_text.h"

#include <cstddef>
#include <string_view>
#include <vector>

// A stretch of an article's text, in bytes of its code page 936 form.
struct TextSpan {
    std::size_t start = 0;
    std::size_t length = 0;
    bool operator==(const TextSpan&) const = default;
};

enum class SetAsideReason {
    Quotation,  // in quotation marks, or a block quotation
    References, // the reference list, from its heading to the end
    Phrase,     // a phrase of the user's list
};

// "quotation", "references", "phrase".
std::string_view setAsideReasonName(SetAsideReason reason);

struct SetAsidePassage {
    std::size_t start = 0; // byte offset in the article
    std::size_t length = 0;
    SetAsideReason reason = SetAsideReason::Quotation;
    bool operator==(const SetAsidePassage&) const = default;
};

struct SetAsideRules {
    bool quotations = true;
    bool references = true;
    bool phrases = true;
    TextList phraseList; // code page 936, none empty
};

// The passages to set aside, by start, none overlapping another: quotations in marks within one
// paragraph (the marks with them; nested marks belong to the outermost pair; a mark left open at
// the paragraph's end sets nothing aside), the given block quotations, the reference list from the
// last line that is its heading alone (参考文献, References, with a number or a colon) to the end,
// and each occurrence of a listed phrase. Where passages overlap, the one starting first takes the
// union.
std::vector<SetAsidePassage> findSetAside(const GbkText& article, const SetAsideRules& rules,
                                          const std::vector<TextSpan>& blockQuotations = {});

// The article with every character of the passages replaced by one ASCII space (line breaks stay),
// so that preparation drops them while each remaining character keeps its index.
GbkText blankSetAside(const GbkText& article, const std::vector<SetAsidePassage>& passages);

// The phrases of a list file: one a line, UTF-8 (a byte order mark allowed) or GBK, blank lines and
// the outer white space of each line left out; a line starting with "#" is a comment.
TextList phraseListFromBytes(std::string_view bytes);
