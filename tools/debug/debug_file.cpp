/*
 * Turns the text of an ld65 debug file into a DebugInfo and answers questions from it: the address
 * of a label, the label and source line at an address, and how well a ROM image agrees with it.
 * Records are first read line by line into pending lists, then placed at their ids, because a
 * record may refer to one further down. References are checked next, scopes are named before
 * symbols, and the lookup tables come last, since building them indexes by those references
 * without testing them again. The label views and line pointers handed out point into the
 * DebugInfo and last only as long as it is unchanged.
 */
#include "tools/debug/debug_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <tuple>
#include <type_traits>
#include <utility>

#include "driver/files.h"
#include "memory/ines_header.h"
#include "tools/files/message_text.h"
#include "tools/number_text.h"

namespace {

// The 16-bit CPU address space, $0000 to $FFFF. The labelAt and lineAt tables get one slot for
// each address, and a value at or past this number has no slot.
constexpr uint32_t kAddresses = 0x10000;
// A name with its scopes; past this the scopes nest beyond any program's.
constexpr size_t kNameLimit = 1024;
// An unknown name longer than this gets no suggestions.
constexpr size_t kSuggestLimit = 128;
// The last parts of a name compared with it; names nest a few deep.
constexpr size_t kSuggestParts = 8;

// One key and its value as views into the text being parsed, so nothing is copied until a reader
// function stores it.
struct Pair {
    std::string_view key;
    std::string_view value;
    // The quotes are cut from value, so this flag is all that tells the string "12" from the
    // number 12; the readers refuse the wrong one.
    bool quoted = false;
};

// The line being read: its pairs, and the error with its place.
struct LineReader {
    std::string_view fileName;
    // Counted from 1. While the text is read it is the current line; the later checks set it back
    // to the line of the record they look at, so that fail names the right place.
    uint32_t number = 0;
    std::vector<Pair> pairs;
    std::string* error = nullptr;

    // Gives false so that a caller can write the error and leave in one statement. The message has
    // the form "game.dbg:12: reason". The error pointer must be set before the first call.
    bool fail(const std::string& reason) const {
        *error = std::string(fileName) + ":" + std::to_string(number) + ": " + reason;
        return false;
    }
};

// Plain comparisons rather than the C library's isalpha, so the answer does not change with the
// locale or with bytes above 0x7F.
bool isKeyStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isKeyChar(char c) { return isKeyStart(c) || (c >= '0' && c <= '9'); }
// Without the cast, a byte from 0x80 up would be negative where char is signed and would count as
// a control byte, which would refuse UTF-8 names and paths.
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// ca65's symbol characters, with those its features allow (@ $ . and the
// local character ?); never + - : or a space, which label+N and scope::name
// are made of. Other names are read too, but cannot be typed.
bool isSymbolName(std::string_view name) {
    // A leading digit would read as a number, so "1up" is no symbol name while "up1" is one.
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (const char c : name)
        if (!isKeyChar(c) && c != '@' && c != '$' && c != '.' && c != '?') return false;
    return true;
}

// ca65 names an unnamed .scope "$anon-SCOPE-0001", which no source can
// write: its labels are named as if it were not there.
bool isAnonymousScope(std::string_view name) { return name.substr(0, 6) == "$anon-"; }

// The record's type: the word before the first blank.
bool splitType(std::string_view text, std::string_view& type, std::string_view& pairs, const LineReader& reader) {
    // With "sym\tid=0" the type is "sym" and the pairs are "id=0"; a line of one word gives empty
    // pairs, which splitPairs accepts.
    size_t at = 0;
    while (at < text.size() && text[at] != ' ' && text[at] != '\t') ++at;
    type = text.substr(0, at);
    // The caller skips empty lines, so an empty type means that the line starts with a blank.
    if (type.empty()) return reader.fail("not a record: " + messageQuoted(text));
    for (const char c : type)
        if (c < 'a' || c > 'z') return reader.fail("not a record: " + messageQuoted(text));
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    pairs = text.substr(at);
    return true;
}

// The gate between skipping and checking: a type in this list must have well-formed pairs, one
// outside it is passed over whole. Listing a type here without handling it in readRecord means
// that its form is checked and its content dropped.
bool isKnownRecord(std::string_view type) {
    static constexpr std::string_view kKnown[] = {"version", "info",  "file", "line", "mod",  "seg",
                                                  "span",    "scope", "sym",  "csym", "type", "lib"};
    return std::find(std::begin(kKnown), std::end(kKnown), type) != std::end(kKnown);
}

// "key=value,key=\"string\",..." into the reader's pairs.
bool splitPairs(std::string_view text, LineReader& reader) {
    // The pairs of the line before go, and with them the Pair pointers that findPair gave out; no
    // such pointer may be kept from one record to the next.
    reader.pairs.clear();
    size_t at = 0;
    if (text.empty()) return true;
    for (;;) {
        Pair pair;
        const size_t keyStart = at;
        // This also catches a trailing comma: after "id=1," the loop comes round with nothing
        // left, and a key is still expected.
        if (at == text.size() || !isKeyStart(text[at]))
            return reader.fail("a key expected at " + messageQuoted(text.substr(at)));
        while (at < text.size() && isKeyChar(text[at])) ++at;
        pair.key = text.substr(keyStart, at - keyStart);
        if (at == text.size() || text[at] != '=') return reader.fail("no '=' after " + messageQuoted(pair.key));
        ++at;
        if (at < text.size() && text[at] == '"') {
            // There is no escape for a quote: the next one ends the string. Commas and blanks
            // inside are part of the value, so name="a,b" is one pair.
            const size_t close = text.find('"', at + 1);
            if (close == std::string_view::npos) return reader.fail(std::string(pair.key) + ": no closing quote");
            pair.value = text.substr(at + 1, close - at - 1);
            pair.quoted = true;
            for (const char c : pair.value)
                if (isControl(c)) return reader.fail(std::string(pair.key) + ": a control byte in the string");
            at = close + 1;
            if (at < text.size() && text[at] != ',')
                return reader.fail(std::string(pair.key) + ": text after the closing quote");
        } else {
            // find gives npos for the last pair, and min turns that into the end of the text.
            const size_t end = std::min(text.find(',', at), text.size());
            pair.value = text.substr(at, end - at);
            // Only a bare value must not be empty; name="" passes, and ld65's outermost scope is
            // written that way.
            if (pair.value.empty()) return reader.fail(std::string(pair.key) + ": no value");
            for (const char c : pair.value)
                if (c == '"' || c == ' ' || c == '\t' || isControl(c))
                    return reader.fail(std::string(pair.key) + ": bad value " + messageQuoted(pair.value));
            at = end;
        }
        reader.pairs.push_back(pair);
        if (at == text.size()) return true;
        ++at;  // the comma
    }
}

// The pair of a key; a key given twice is an error, a missing one null.
bool findPair(const LineReader& reader, std::string_view key, const Pair*& found) {
    // Goes on after the first match to notice a second one, so each lookup walks all pairs of the
    // record. That also means a duplicate of a key nobody asks for goes unnoticed.
    found = nullptr;
    for (const Pair& pair : reader.pairs) {
        if (pair.key != key) continue;
        if (found) return reader.fail(std::string(key) + " given twice");
        found = &pair;
    }
    return true;
}

// Takes the text apart from the pair because readList passes one piece of the value at a time; the
// pair supplies the key for the message and the quoted flag. The limit is the whole 32-bit range,
// so no value wraps on the way into out.
bool numberFrom(const LineReader& reader, const Pair& pair, std::string_view text, uint32_t& out) {
    if (pair.quoted) return reader.fail(std::string(pair.key) + ": a string, not a number");
    switch (parseNumber(text, 0xFFFFFFFF, out, false)) {
        case kNumberOk: return true;
        case kNumberTooLarge: return reader.fail(std::string(pair.key) + ": " + messageQuoted(text) + " is too large");
        case kNumberBad: break;
    }
    return reader.fail(std::string(pair.key) + ": " + messageQuoted(text) + " is not a number");
}

// A number; when optional and missing, out keeps its value.
bool readNumber(const LineReader& reader, std::string_view key, uint32_t& out, bool required) {
    const Pair* pair;
    if (!findPair(reader, key, pair)) return false;
    // False means an error was written, not that the key is missing. A caller that must tell a
    // missing key from a given one asks findPair as well, as readRecord does for ooffs and parent.
    if (!pair) return required ? reader.fail("no " + std::string(key)) : true;
    return numberFrom(reader, *pair, pair->value, out);
}

// Numbers joined by '+' ("3+7").
bool readList(const LineReader& reader, std::string_view key, std::vector<uint32_t>& out) {
    out.clear();
    const Pair* pair;
    if (!findPair(reader, key, pair)) return false;
    // A missing list is no error and leaves out empty.
    if (!pair) return true;
    std::string_view rest = pair->value;
    for (;;) {
        const size_t plus = rest.find('+');
        uint32_t value = 0;
        // For "3+7" the first turn reads "3" and cuts two characters, and the second finds no '+',
        // so substr takes all of "7" and the loop ends. A single number is simply a list of one.
        if (!numberFrom(reader, *pair, rest.substr(0, plus), value)) return false;
        out.push_back(value);
        if (plus == std::string_view::npos) return true;
        rest.remove_prefix(plus + 1);
    }
}

bool readString(const LineReader& reader, std::string_view key, std::string& out, bool required) {
    const Pair* pair;
    if (!findPair(reader, key, pair)) return false;
    if (!pair) return required ? reader.fail("no " + std::string(key)) : true;
    if (!pair->quoted) return reader.fail(std::string(key) + ": not a quoted string");
    // Copied, so that the DebugInfo does not depend on the file's text once parsing is over.
    out = std::string(pair->value);
    return true;
}

// A bare word (type=lab); empty when missing.
bool readWord(const LineReader& reader, std::string_view key, std::string_view& out, bool required) {
    out = {};
    const Pair* pair;
    if (!findPair(reader, key, pair)) return false;
    if (!pair) return required ? reader.fail("no " + std::string(key)) : true;
    if (pair->quoted) return reader.fail(std::string(key) + ": a string, not a word");
    // Still a view into the text, unlike readString's copy; readRecord compares it at once and
    // does not store it.
    out = pair->value;
    return true;
}

// A record read, before it goes to the place its id gives.
template <typename T>
struct Pending {
    uint32_t id = 0;
    uint32_t number = 0;  // its line in the file
    T record;
};

// A symbol whose full name is not known yet. It needs the finished name of its scope or of its
// parent label, and either may stand later in the file, so shortName and the two references wait
// here until parseText can join them.
struct SymbolPending {
    DebugSymbol symbol;
    std::string shortName;
    uint32_t scope = kDebugNone;
    uint32_t parent = kDebugNone;
    // Kept apart from parent because the number given may itself equal kDebugNone; this says that
    // the key was there, and so that the label is a cheap one.
    bool hasParent = false;
};

// Puts the records at their ids, which ld65 numbers from 0 without a gap;
// numbers[id] keeps each one's line for the errors found later.
template <typename T, typename Out>
bool placeById(std::vector<Pending<T>>& pending, std::vector<Out>& out, std::vector<uint32_t>& numbers,
               const char* what, LineReader& reader) {
    // As many slots as records: when every id is below the count and none comes twice, each slot
    // is filled exactly once, so no separate search for gaps is needed. With ids 0, 1 and 3, count
    // is 3 and id 3 is refused.
    const size_t count = pending.size();
    out.assign(count, Out{});
    numbers.assign(count, 0);
    for (Pending<T>& p : pending) {
        reader.number = p.number;
        if (p.id >= count)
            return reader.fail(std::string(what) + " id " + std::to_string(p.id) + " out of range (" +
                               std::to_string(count) + " " + what + " records)");
        // Line numbers start at 1, so 0 can stand for a slot still free.
        if (numbers[p.id] != 0)
            return reader.fail(std::string(what) + " id " + std::to_string(p.id) + " given twice (also on line " +
                               std::to_string(numbers[p.id]) + ")");
        numbers[p.id] = p.number;
        // Symbols are placed once their scopes are named.
        if constexpr (std::is_same_v<T, Out>) {
            // The moved-from record is not used again. For symbols T and Out differ, so only the
            // ids are checked here, and the pending list keeps its records for the naming in
            // parseText.
            out[p.id] = std::move(p.record);
        }
    }
    return true;
}

// Checks that an id is an index into a list of count records. Where a reference may be missing,
// the caller tests for kDebugNone first, since this function would refuse it. The caller also sets
// reader.number, so that the message points to the referring record.
bool refers(const LineReader& reader, uint32_t id, size_t count, const char* what) {
    if (id < count) return true;
    return reader.fail(std::string(what) + " " + std::to_string(id) + " does not exist");
}

// The scopes' full names, each after its parent's; a parent chain that
// comes back to itself is an error.
bool nameScopes(DebugInfo& info, const std::vector<uint32_t>& numbers, std::vector<uint32_t>& depths,
                LineReader& reader) {
    const size_t count = info.scopes.size();
    // Marking makes the work linear: each scope is walked once, whatever the order of parents and
    // children in the file. The walk is a vector rather than recursion, so a long parent chain in
    // a file cannot exhaust the stack.
    std::vector<uint8_t> state(count, 0);  // 0 to do, 1 on the walk, 2 named
    depths.assign(count, 0);
    std::vector<uint32_t> walk;
    for (uint32_t first = 0; first < count; ++first) {
        walk.clear();
        uint32_t at = first;
        // Climbs until there is no parent, or one that an earlier walk has named.
        while (at != kDebugNone && state[at] == 0) {
            state[at] = 1;
            walk.push_back(at);
            at = info.scopes[at].parent;
        }
        // Earlier walks left everything they touched in state 2, so a 1 here can only come from
        // this walk: the chain has met itself. A scope that is its own parent is caught the same
        // way after one step.
        if (at != kDebugNone && state[at] == 1) {
            reader.number = numbers[at];
            return reader.fail("scope " + std::to_string(at) + " is inside itself");
        }
        // Backwards, from the outermost scope in, so a parent's fullName, typeable and depth are
        // ready before its child reads them.
        for (size_t i = walk.size(); i-- > 0;) {
            DebugScope& scope = info.scopes[walk[i]];
            std::string full;
            uint32_t depth = 0;
            if (scope.parent != kDebugNone) {
                full = info.scopes[scope.parent].fullName;
                depth = depths[scope.parent];
            }
            // One untypeable scope makes everything inside it untypeable too, since the full name
            // contains it.
            bool typeable = scope.parent == kDebugNone || info.scopes[scope.parent].typeable;
            // A scope with no name or an anonymous one passes its parent's name and depth on
            // unchanged. With "" around "player" around "$anon-SCOPE-0001" around "loop", the last
            // gets the name "player::loop" and depth 2.
            if (!scope.name.empty() && !isAnonymousScope(scope.name)) {
                if (!full.empty()) full += "::";
                full += scope.name;
                ++depth;
                typeable = typeable && isSymbolName(scope.name);
            }
            // Tested at every level, so each stored name is bounded and a long chain cannot make
            // the copied prefixes grow without end.
            if (full.size() > kNameLimit) {
                reader.number = numbers[walk[i]];
                return reader.fail("scope names nest past " + std::to_string(kNameLimit) + " characters");
            }
            scope.fullName = std::move(full);
            scope.typeable = typeable;
            depths[walk[i]] = depth;
            state[walk[i]] = 2;
        }
    }
    return true;
}

// Where a symbol is defined, to order names that are otherwise equal.
std::tuple<uint32_t, uint32_t> definedAt(const DebugInfo& info, const DebugSymbol& symbol) {
    // The pair kDebugNone, kDebugNone stands for a symbol with no defining line. Otherwise the
    // index is valid, because parseText has checked it before any label is compared.
    if (symbol.defined == kDebugNone) return {kDebugNone, kDebugNone};
    const DebugLine& line = info.lines[symbol.defined];
    return {line.file, line.line};
}

// The name the trace shows where several labels share an address: one a
// source can write before one ca65 made up, a whole label before a cheap
// one, the outermost (a routine before its first inner label, "update"
// before "update::loop"), then the one written first, then by name.
bool labelBefore(const DebugInfo& info, uint32_t a, uint32_t b) {
    const DebugSymbol& x = info.symbols[a];
    const DebugSymbol& y = info.symbols[b];
    // Tuples compare from left to right and false sorts before true, hence the negated typeable
    // and the plain cheap. The name goes in as a view because make_tuple would copy the string at
    // each comparison. Two symbols equal in all of it are not before one another, and buildTables
    // then keeps the one with the lower index.
    return std::make_tuple(!x.typeable, x.cheap, x.depth, definedAt(info, x), std::string_view(x.name)) <
           std::make_tuple(!y.typeable, y.cheap, y.depth, definedAt(info, y), std::string_view(y.name));
}

// Where several lines cover a byte (a macro's line and the line that used
// the macro, cc65's C line and the assembler line it became, a .repeat's
// body), the assembler's own line wins: the source as written, not what it
// expanded from. Then the least nested, the smallest span (the line of the
// instruction rather than of a block around it), then the first.
uint32_t lineTypeRank(uint32_t type) {
    switch (type) {
        case kDebugLineAssembler: return 0;
        case kDebugLineExternal: return 1;
        case kDebugLineMacro: return 2;
        default: return 3;
    }
}

// Smaller is better. The line index at the end makes two different lines never equal, so the
// choice does not depend on the sort. One line may tie with itself over two spans of the same
// size, but either order then gives the same result.
auto lineRank(const DebugInfo& info, uint32_t line, uint32_t span) {
    const DebugLine& l = info.lines[line];
    return std::make_tuple(lineTypeRank(l.type), l.count, info.spans[span].size, line);
}

// Fills labelAt, lineAt and byName from records that are already placed, checked and named. The
// references are used as indexes without a test, so it must not run before parseText's checks have
// passed.
void buildTables(DebugInfo& info) {
    info.labelAt.assign(kAddresses, kDebugNone);
    info.lineAt.assign(kAddresses, kDebugNone);
    info.byName.clear();
    // Equates name values as often as addresses (a button's bit, a count),
    // so only labels name addresses.
    for (uint32_t i = 0; i < info.symbols.size(); ++i) {
        const DebugSymbol& symbol = info.symbols[i];
        if (symbol.kind == kDebugOtherSymbol) continue;
        // Labels and equates alike can be looked up by name, but only when they can be typed. The
        // label table below also takes untypeable labels, for display.
        if (symbol.typeable) info.byName.push_back(i);
        // Symbol values are 32 bits wide; one such as $12000 would index past the table.
        if (symbol.kind != kDebugLabel || symbol.value >= kAddresses) continue;
        // A label in a segment without CPU addresses, such as tile data placed at $0000, would
        // otherwise name the zero page. A label with no segment is taken at its value.
        if (symbol.segment != kDebugNone && !info.segments[symbol.segment].cpuAddresses) continue;
        uint32_t& slot = info.labelAt[symbol.value];
        if (slot == kDebugNone || labelBefore(info, i, slot)) slot = i;
    }
    // Sorted for the binary search in debugLabelAddress, and so that equal names are neighbours,
    // which debugNearestNames relies on to skip repeats. The index settles ties, as std::sort does
    // not keep the order of equal elements.
    std::sort(info.byName.begin(), info.byName.end(), [&](uint32_t a, uint32_t b) {
        return std::tie(info.symbols[a].name, a) < std::tie(info.symbols[b].name, b);
    });

    // Each span's best line, then the spans best first, each byte taken by
    // the first that covers it: linear in the records, whatever they overlap.
    std::vector<uint32_t> spanLine(info.spans.size(), kDebugNone);
    for (uint32_t l = 0; l < info.lines.size(); ++l)
        for (const uint32_t s : info.lines[l].spans)
            if (spanLine[s] == kDebugNone || lineRank(info, l, s) < lineRank(info, spanLine[s], s)) spanLine[s] = l;
    std::vector<uint32_t> order;
    for (uint32_t s = 0; s < info.spans.size(); ++s)
        if (spanLine[s] != kDebugNone && info.spans[s].size > 0 && info.segments[info.spans[s].segment].cpuAddresses)
            order.push_back(s);
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return lineRank(info, spanLine[a], a) < lineRank(info, spanLine[b], b); });
    // next[a]: the first address from a on that no line has taken yet.
    std::vector<uint32_t> next(kAddresses + 1);
    for (uint32_t a = 0; a <= kAddresses; ++a) next[a] = a;
    const auto firstFree = [&](uint32_t a) {
        while (next[a] != a) {
            // Shortens the chain while following it, so later searches over the same taken stretch
            // are quick. If $8000 and $8001 are taken, their entries lead to $8001 and $8002; a
            // search from $8000 points it straight at $8002 and returns that.
            next[a] = next[next[a]];
            a = next[a];
        }
        return a;
    };
    for (const uint32_t s : order) {
        const DebugSpan& span = info.spans[s];
        const uint64_t from = uint64_t(info.segments[span.segment].start) + span.start;
        if (from >= kAddresses) continue;
        // A span that runs over the top is cut there: one from $FFF0 with size $20 fills only the
        // sixteen bytes up to $FFFF.
        const uint32_t end = uint32_t(std::min<uint64_t>(from + span.size, kAddresses));
        for (uint32_t a = firstFree(uint32_t(from)); a < end; a = firstFree(a + 1)) {
            // Bytes taken earlier belong to a better line and are jumped over. When a two-byte
            // line has $8000 and $8001, a worse span of four bytes from $8000 gets only $8002 and
            // $8003.
            info.lineAt[a] = spanLine[s];
            next[a] = a + 1;
        }
    }
}

// Edit distance, letters compared without case, or more than limit; row is
// the caller's, to spare an allocation per name.
size_t editDistance(std::string_view a, std::string_view b, size_t limit, std::vector<size_t>& row) {
    // Each insertion or deletion changes the length by one, so the difference in length is the
    // least the distance can be, and names too unlike in length cost almost nothing.
    const size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    if (gap > limit) return limit + 1;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    row.resize(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // One row serves for the whole table: before row[j] is overwritten it holds the value from
        // the row above, and diagonal keeps the one above and to the left, which the overwriting
        // would lose.
        size_t diagonal = row[0];
        row[0] = i;
        size_t best = row[0];
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
            diagonal = above;
            best = std::min(best, row[j]);
        }
        // The smallest value in a row never falls from one row to the next, so once it passes the
        // limit the final distance must too.
        if (best > limit) return limit + 1;
    }
    // This can still be above the limit, so callers compare the result with it. Two swapped
    // letters count as two changes: "hti" is 2 away from "hit".
    return row[b.size()];
}

// Takes 64 bits with a sign because a label with an offset may leave the address space on either
// side: -3 gives "-$3", 2 gives "$0002" and 65538 gives "$10002".
std::string hexAddress(int64_t value) {
    char text[24];
    if (value < 0) {
        std::snprintf(text, sizeof text, "-$%llX", static_cast<unsigned long long>(-value));
    } else {
        std::snprintf(text, sizeof text, "$%04llX", static_cast<unsigned long long>(value));
    }
    return text;
}

// What follows the last '/', or the whole path when there is none. A backslash does not count as a
// separator here.
std::string_view baseName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// One record into its pending list.
bool readRecord(std::string_view type, LineReader& reader, std::vector<Pending<DebugSourceFile>>& files,
                std::vector<Pending<DebugSegment>>& segments, std::vector<Pending<DebugSpan>>& spans,
                std::vector<Pending<DebugLine>>& lines, std::vector<Pending<DebugScope>>& scopes,
                std::vector<Pending<SymbolPending>>& symbols) {
    // Takes lists that are checked for their form but not kept. The readers are chained with ||,
    // so the first failure ends the record and its message is the one reported.
    std::vector<uint32_t> unused;
    if (type == "file") {
        Pending<DebugSourceFile> p{0, reader.number, {}};
        if (!readNumber(reader, "id", p.id, true) || !readString(reader, "name", p.record.name, true) ||
            !readNumber(reader, "size", p.record.size, false) || !readNumber(reader, "mtime", p.record.mtime, false) ||
            !readList(reader, "mod", unused))
            return false;
        files.push_back(std::move(p));
    } else if (type == "line") {
        Pending<DebugLine> p{0, reader.number, {}};
        if (!readNumber(reader, "id", p.id, true) || !readNumber(reader, "file", p.record.file, true) ||
            !readNumber(reader, "line", p.record.line, true) || !readNumber(reader, "type", p.record.type, false) ||
            !readNumber(reader, "count", p.record.count, false) || !readList(reader, "span", p.record.spans))
            return false;
        lines.push_back(std::move(p));
    } else if (type == "seg") {
        Pending<DebugSegment> p{0, reader.number, {}};
        DebugSegment& s = p.record;
        std::string_view kind;
        const Pair* offset;
        if (!readNumber(reader, "id", p.id, true) || !readString(reader, "name", s.name, true) ||
            !readNumber(reader, "start", s.start, true) || !readNumber(reader, "size", s.size, true) ||
            !readWord(reader, "type", kind, false) || !readString(reader, "oname", s.outputName, false) ||
            !readNumber(reader, "ooffs", s.imageOffset, false) || !findPair(reader, "ooffs", offset))
            return false;
        s.writable = kind == "rw";
        // The presence of ooffs decides, not its value, since 0 is a real offset: the start of the
        // image. That is why findPair is asked for a key that readNumber has just read.
        s.inImage = offset != nullptr;
        // Added in 64 bits, as the sum could wrap in 32. A segment may end exactly at 2^32. Since
        // spans must stay inside their segment, this bounds their addresses as well.
        if (uint64_t(s.start) + s.size > 0x100000000ull) return reader.fail("the segment ends past 32 bits");
        // A read-only segment stored in the image and placed below $8000, such as the header or
        // tile data at $0000, has a start that is no address the CPU sees. A zero page segment
        // without ooffs keeps its CPU addresses, and so does a writable one at $6000.
        s.cpuAddresses = !(s.inImage && !s.writable && s.start < 0x8000);
        segments.push_back(std::move(p));
    } else if (type == "span") {
        Pending<DebugSpan> p{0, reader.number, {}};
        if (!readNumber(reader, "id", p.id, true) || !readNumber(reader, "seg", p.record.segment, true) ||
            !readNumber(reader, "start", p.record.start, true) || !readNumber(reader, "size", p.record.size, true) ||
            !readNumber(reader, "type", p.record.dataType, false))
            return false;
        spans.push_back(std::move(p));
    } else if (type == "scope") {
        Pending<DebugScope> p{0, reader.number, {}};
        if (!readNumber(reader, "id", p.id, true) || !readString(reader, "name", p.record.name, true) ||
            !readNumber(reader, "parent", p.record.parent, false) || !readList(reader, "span", unused))
            return false;
        scopes.push_back(std::move(p));
    } else if (type == "sym") {
        Pending<SymbolPending> p{0, reader.number, {}};
        SymbolPending& s = p.record;
        std::string_view kind;
        const Pair* parent;
        std::vector<uint32_t> defined;
        if (!readNumber(reader, "id", p.id, true) || !readString(reader, "name", s.shortName, true) ||
            !readWord(reader, "type", kind, true) || !readNumber(reader, "scope", s.scope, false) ||
            !readNumber(reader, "parent", s.parent, false) || !findPair(reader, "parent", parent) ||
            !readNumber(reader, "seg", s.symbol.segment, false) || !readNumber(reader, "size", s.symbol.size, false) ||
            !readList(reader, "def", defined) || !readList(reader, "ref", unused))
            return false;
        if (s.shortName.empty()) return reader.fail("name: an empty name");
        s.symbol.kind = kind == "lab" ? kDebugLabel : kind == "equ" ? kDebugEquate : kDebugOtherSymbol;
        // Read after the kind is known, since only labels and equates must have a value; for other
        // kinds it may be missing.
        if (!readNumber(reader, "val", s.symbol.value, s.symbol.kind != kDebugOtherSymbol)) return false;
        s.hasParent = parent != nullptr;
        // The two sides are equal when both keys are given or neither is. A scoped symbol has a
        // scope, a cheap label has a parent, and the naming needs to know which.
        if (s.hasParent == (s.scope != kDebugNone)) return reader.fail("neither or both of scope and parent");
        // A symbol may list several defining lines; the first one stands for it in labelBefore.
        if (!defined.empty()) s.symbol.defined = defined[0];
        symbols.push_back(std::move(p));
    } else {
        // info, mod, lib, type, csym: read for their form only.
        return true;
    }
    return true;
}

// Does the whole parse, filling info as it goes. On failure info may be half filled with unchecked
// references, and debugFileParse, its caller, empties it. The reader must stay here, as its views
// point into text and name.
bool parseText(std::string_view text, const std::string& name, DebugInfo& info, std::string& error) {
    info.name = name;
    LineReader reader;
    reader.fileName = name;
    reader.error = &error;
    std::vector<Pending<DebugSourceFile>> files;
    std::vector<Pending<DebugSegment>> segments;
    std::vector<Pending<DebugSpan>> spans;
    std::vector<Pending<DebugLine>> lines;
    std::vector<Pending<DebugScope>> scopes;
    std::vector<Pending<SymbolPending>> symbols;
    bool versionSeen = false;

    std::string_view rest = text;
    // Blank and skipped lines are counted too, so that the numbers in messages match what an
    // editor shows. A last line without a newline is read like the others.
    for (uint32_t number = 1; !rest.empty(); ++number) {
        const size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
        reader.number = number;
        // Drops the '\r' of a file with CRLF line ends, which would otherwise be refused as a
        // control byte in the last value.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (line.empty()) continue;
        std::string_view type, pairs;
        if (!splitType(line, type, pairs, reader)) return false;
        // A record of a newer version may be written in another form.
        if (!isKnownRecord(type)) continue;
        if (!splitPairs(pairs, reader)) return false;
        if (type == "version") {
            if (versionSeen) return reader.fail("a second version record");
            uint32_t major = 0;
            if (!readNumber(reader, "major", major, true) || !readNumber(reader, "minor", info.minor, false))
                return false;
            if (major != 2)
                return reader.fail("version " + std::to_string(major) + "." + std::to_string(info.minor) +
                                   " of the format; only version 2 is read");
            versionSeen = true;
            continue;
        }
        // The version must come before any other known record, because it decides whether their
        // form can be understood at all. Unknown records are skipped before this test and may come
        // first.
        if (!versionSeen) return reader.fail("no version record before " + messageQuoted(type));
        if (!readRecord(type, reader, files, segments, spans, lines, scopes, symbols)) return false;
    }
    if (!versionSeen) {
        // No single line is at fault here, so the message carries only the file's name. An empty
        // text ends here too.
        error = name + ": no version record (not a debug file of ld65)";
        return false;
    }

    std::vector<uint32_t> fileLines, segmentLines, spanLines, lineLines, scopeLines, symbolLines;
    // Everything is placed before any reference is looked at, so the order of the records in the
    // file does not matter from here on. The line numbers collected on the way let the checks
    // below name the referring record.
    if (!placeById(files, info.files, fileLines, "file", reader) ||
        !placeById(segments, info.segments, segmentLines, "seg", reader) ||
        !placeById(spans, info.spans, spanLines, "span", reader) ||
        !placeById(lines, info.lines, lineLines, "line", reader) ||
        !placeById(scopes, info.scopes, scopeLines, "scope", reader) ||
        !placeById(symbols, info.symbols, symbolLines, "sym", reader))
        return false;

    for (uint32_t i = 0; i < info.spans.size(); ++i) {
        reader.number = spanLines[i];
        const DebugSpan& span = info.spans[i];
        if (!refers(reader, span.segment, info.segments.size(), "segment")) return false;
        const DebugSegment& segment = info.segments[span.segment];
        // Added in 64 bits: a start of 0xFFFFFFFF with a size of 2 would wrap to 1 and pass as
        // inside the segment.
        if (uint64_t(span.start) + span.size > segment.size)
            return reader.fail("the span ends past its segment " + messageQuoted(segment.name) + " (" +
                               std::to_string(segment.size) + " bytes)");
    }
    for (uint32_t i = 0; i < info.lines.size(); ++i) {
        reader.number = lineLines[i];
        const DebugLine& line = info.lines[i];
        if (!refers(reader, line.file, info.files.size(), "file")) return false;
        for (const uint32_t span : line.spans)
            if (!refers(reader, span, info.spans.size(), "span")) return false;
    }
    for (uint32_t i = 0; i < info.scopes.size(); ++i) {
        reader.number = scopeLines[i];
        const uint32_t parent = info.scopes[i].parent;
        // This must come before nameScopes, which follows parents as indexes without testing them.
        if (parent != kDebugNone && !refers(reader, parent, info.scopes.size(), "scope")) return false;
    }
    std::vector<uint32_t> depths;
    if (!nameScopes(info, scopeLines, depths, reader)) return false;

    // By id, because the pending list is in file order and a parent is given by its id.
    std::vector<uint8_t> cheapById(info.symbols.size(), 0);
    for (const Pending<SymbolPending>& p : symbols) cheapById[p.id] = p.record.hasParent;
    // Scoped symbols first: a cheap label is named after its label.
    for (const bool cheap : {false, true}) {
        for (Pending<SymbolPending>& p : symbols) {
            SymbolPending& s = p.record;
            if (s.hasParent != cheap) continue;
            reader.number = p.number;
            DebugSymbol& symbol = info.symbols[p.id];
            // Overwrites the empty symbol that placeById left at this id; name, depth and the
            // flags are filled in below.
            symbol = s.symbol;
            if (symbol.segment != kDebugNone && !refers(reader, symbol.segment, info.segments.size(), "segment"))
                return false;
            if (symbol.defined != kDebugNone && !refers(reader, symbol.defined, info.lines.size(), "line"))
                return false;
            if (!cheap) {
                if (!refers(reader, s.scope, info.scopes.size(), "scope")) return false;
                const DebugScope& scope = info.scopes[s.scope];
                // "hit" in scope "player" becomes "player::hit"; in the outermost scope, whose
                // full name is empty, it stays "hit".
                symbol.name = scope.fullName.empty() ? s.shortName : scope.fullName + "::" + s.shortName;
                symbol.depth = depths[s.scope];
                symbol.typeable = scope.typeable && isSymbolName(s.shortName);
            } else {
                symbol.cheap = true;
                symbol.name = s.shortName;
                symbol.typeable = isSymbolName(s.shortName);
                // A parent number equal to kDebugNone refers to no symbol: the label keeps its
                // short name alone, and its depth is not set here.
                if (s.parent != kDebugNone) {
                    if (!refers(reader, s.parent, info.symbols.size(), "symbol")) return false;
                    // The name of a cheap parent might not be joined yet in this pass, depending
                    // on the order in the file, so only scoped symbols, all finished in the pass
                    // before, may be parents.
                    if (cheapById[s.parent])
                        return reader.fail("parent " + std::to_string(s.parent) + " is not a scoped symbol");
                    // The parent's name already contains its scopes, and the short name brings its
                    // own '@', so nothing goes between them: "reset" and "@wait" give
                    // "reset@wait".
                    symbol.name = info.symbols[s.parent].name + s.shortName;
                    symbol.depth = info.symbols[s.parent].depth;
                    symbol.typeable = symbol.typeable && info.symbols[s.parent].typeable;
                }
            }
            if (symbol.name.size() > kNameLimit)
                return reader.fail("the name is longer than " + std::to_string(kNameLimit) + " characters");
        }
    }
    buildTables(info);
    return true;
}

}  // namespace

// Info is emptied before and after a failed parse, so a caller sees either a complete DebugInfo or
// an empty one. The name is used only in messages and as info.name; no file is opened. The text
// may be released once this returns, since every string kept is a copy.
bool debugFileParse(std::string_view text, const std::string& name, DebugInfo& info, std::string& error) {
    info = DebugInfo{};
    if (parseText(text, name, info, error)) return true;
    info = DebugInfo{};
    return false;
}

// Reads the file whole, up to kDebugFileLimit, and hands it to debugFileParse with the path as its
// name. Info is emptied first, so a file that cannot be read does not leave the result of an
// earlier one in place.
bool debugFileRead(const std::string& path, DebugInfo& info, std::string& error) {
    info = DebugInfo{};
    std::string text;
    int readError = 0;
    if (fileReadWhole(path.c_str(), kDebugFileLimit, text, &readError)) return debugFileParse(text, path, info, error);
    if (readError == kFileTooLarge)
        error = "debug file '" + path + "' is larger than " + std::to_string(kDebugFileLimit >> 20) + " MiB";
    else
        error = "cannot read debug file '" + path + "': " + fileErrorText(readError);
    return false;
}

// Turns "name", "name+N" or "name-N" into an address. Address is written only on success and error
// only on failure.
bool debugLabelAddress(const DebugInfo& info, std::string_view text, uint16_t& address, std::string& error) {
    // The first sign ends the name. That is unambiguous because byName holds only names without
    // '+' and '-', as isSymbolName allows neither.
    const size_t sign = text.find_first_of("+-");
    const std::string_view name = text.substr(0, sign);
    int64_t offset = 0;
    if (sign != std::string_view::npos) {
        uint32_t n = 0;
        if (parseNumber(text.substr(sign + 1), 0xFFFFFFFF, n) != kNumberOk) {
            error = "bad offset in " + messageQuoted(text);
            return false;
        }
        // Widened before the sign is applied, so even the largest 32-bit offset can be negated and
        // added without overflow.
        offset = text[sign] == '+' ? int64_t(n) : -int64_t(n);
    }
    if (name.empty()) {
        error = "no label in " + messageQuoted(text);
        return false;
    }
    struct ByName {
        const DebugInfo& info;
        // equal_range compares an entry with the name and the name with an entry, so both orders
        // of arguments are needed. The order must be the one buildTables sorted by.
        bool operator()(uint32_t a, std::string_view b) const { return std::string_view(info.symbols[a].name) < b; }
        bool operator()(std::string_view a, uint32_t b) const { return a < std::string_view(info.symbols[b].name); }
    };
    const auto match = std::equal_range(info.byName.begin(), info.byName.end(), name, ByName{info});
    if (match.first == match.second) {
        error = "unknown label " + messageQuoted(name);
        const std::vector<std::string> near = debugNearestNames(info, name);
        // Three names read "(did you mean a, b or c?)" and two read "(did you mean a or b?)".
        for (size_t i = 0; i < near.size(); ++i)
            error += (i == 0 ? " (did you mean " : i + 1 == near.size() ? " or " : ", ") + near[i];
        if (!near.empty()) error += "?)";
        return false;
    }
    const uint32_t value = info.symbols[*match.first].value;
    // The same full name may belong to several symbols. That is accepted as long as they agree on
    // the value; otherwise there is no telling which was meant.
    for (auto i = match.first; i != match.second; ++i) {
        if (info.symbols[*i].value != value) {
            error = "label " + messageQuoted(name) + " names more than one address (" + hexAddress(value) + ", " +
                    hexAddress(info.symbols[*i].value) + ")";
            return false;
        }
    }
    const int64_t result = int64_t(value) + offset;
    // The range is tested after the offset is added. A label at $FFFE with +3 makes $10001, and
    // one at $0002 with -5 makes -$3; both are refused rather than wrapped.
    if (result < 0 || result >= int64_t(kAddresses)) {
        error = messageQuoted(text) + " is " + hexAddress(result) + ", not a CPU address";
        return false;
    }
    address = uint16_t(result);
    return true;
}

// Gives an empty view when no label sits exactly at the address; it does not look for the nearest
// one before it.
std::string_view debugLabelAt(const DebugInfo& info, uint16_t address) {
    // An empty DebugInfo has no table, so the size test answers for a file that was never loaded
    // or failed to parse.
    if (info.labelAt.size() != kAddresses) return {};
    const uint32_t symbol = info.labelAt[address];
    return symbol == kDebugNone ? std::string_view() : std::string_view(info.symbols[symbol].name);
}

// Null when no line covers the address or no table was built. Unlike a label, a line is found from
// any byte of its span, not only from the first.
const DebugLine* debugSourceAt(const DebugInfo& info, uint16_t address) {
    if (info.lineAt.size() != kAddresses) return nullptr;
    const uint32_t line = info.lineAt[address];
    return line == kDebugNone ? nullptr : &info.lines[line];
}

// The line must belong to this info, as its file number is an index into these files.
std::string debugSourceText(const DebugInfo& info, const DebugLine& line) {
    return info.files[line.file].name + ":" + std::to_string(line.line);
}

// Gives "$8012 (update, main.s:40)", leaving out the label or the source line if it is unknown and
// the brackets if both are. A null info is allowed and gives the bare address.
std::string debugAddressText(const DebugInfo* info, uint16_t address) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "$%04X", address);
    std::string text = hex;
    if (!info) return text;
    const std::string_view label = debugLabelAt(*info, address);
    const DebugLine* line = debugSourceAt(*info, address);
    if (label.empty() && !line) return text;
    text += " (";
    if (!label.empty()) text += label;
    if (!label.empty() && line) text += ", ";
    if (line) text += debugSourceText(*info, *line);
    return text + ")";
}

// Suggests names close to one that was not found, best first and at most most of them. Only names
// that can be typed are offered, since they come from byName.
std::vector<std::string> debugNearestNames(const DebugInfo& info, std::string_view name, size_t most) {
    std::vector<std::pair<size_t, std::string_view>> found;
    // Together with the length test in editDistance, this bounds the cost per candidate however
    // long the typed name is.
    if (name.empty() || name.size() > kSuggestLimit) return {};
    // Longer names may differ more: three letters allow 1 change, eight allow 3.
    const size_t limit = 1 + name.size() / 4;
    std::vector<size_t> row;
    std::string_view previous;
    for (const uint32_t i : info.byName) {
        const std::string_view candidate = info.symbols[i].name;
        // Equal names are neighbours in byName, so comparing with the one before is enough to
        // offer each name once.
        if (candidate == previous) continue;
        previous = candidate;
        // The whole name or one of its last parts: "hit" finds "player::hit",
        // "inner::deep" "outer::inner::deep", "@wait" "reset@wait".
        size_t distance = editDistance(name, candidate, limit, row);
        size_t parts = 0;
        // Runs backwards, so the innermost parts are tried first if there are more than the limit.
        // It stops at index 1, as index 0 would be the whole name again. In "player::hit" the part
        // starts at index 8, after the two colons; a part starting with '@' keeps it.
        for (size_t at = candidate.size(); at-- > 1 && parts < kSuggestParts;) {
            if (candidate[at] != '@' && !(at >= 2 && candidate[at - 2] == ':' && candidate[at - 1] == ':')) continue;
            distance = std::min(distance, editDistance(name, candidate.substr(at), limit, row));
            ++parts;
        }
        if (distance <= limit) found.emplace_back(distance, candidate);
    }
    // By distance, then by name, so the result does not depend on the order of the records.
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (size_t i = 0; i < found.size() && i < most; ++i) names.emplace_back(found[i].second);
    return names;
}

namespace {

// The first line span in the image that is not whole instructions.
std::string checkLineSpans(const DebugInfo& info, const uint8_t* image, size_t size, std::string_view output,
                           const uint8_t* operandBytes) {
    // The first line that names each span, for the message only. Spans that no line names are not
    // checked.
    std::vector<uint32_t> lineOf(info.spans.size(), kDebugNone);
    for (uint32_t l = 0; l < info.lines.size(); ++l)
        for (uint32_t span : info.lines[l].spans)
            if (lineOf[span] == kDebugNone) lineOf[span] = l;
    // The lowest address with a mismatch so far. Spans are not in address order, so all are
    // visited, and those at or above it are skipped without decoding.
    uint64_t firstAddress = UINT64_MAX;
    std::string warning;
    for (uint32_t i = 0; i < info.spans.size(); ++i) {
        const DebugSpan& span = info.spans[i];
        // A span with a data type holds data, and decoding that as instructions would give false
        // warnings.
        if (lineOf[i] == kDebugNone || span.dataType != kDebugNone || span.size == 0) continue;
        const DebugSegment& segment = info.segments[span.segment];
        if (!segment.inImage || !segment.cpuAddresses || segment.writable || baseName(segment.outputName) != output)
            continue;
        const uint64_t from = uint64_t(segment.imageOffset) + span.start, end = from + span.size;
        const uint64_t address = uint64_t(segment.start) + span.start;
        // A span past the end of the image is left alone here; debugCheckImage has already warned
        // about its segment. The test also keeps every read below within the image.
        if (end > size || address >= firstAddress) continue;
        uint64_t at = from;
        unsigned length = 0;
        bool known = true;
        // Steps from opcode to opcode by the length the table gives. If the image matches the
        // source, the last step lands exactly on end.
        for (; at < end; at += length) {
            const uint8_t operand = operandBytes[image[at]];
            // An opcode the CPU does not know says nothing of its length.
            if (operand == kDebugUnknownOpcode) {
                known = false;
                break;
            }
            length = 1u + operand;
        }
        // Going past end means that the last instruction needs more bytes than the line has. A
        // two-byte span whose opcode takes two operand bytes steps by 3 and overshoots by one.
        if (!known || at == end) continue;
        // Steps back to the start of the instruction that ran over. The span is not empty, so at
        // least one step was made and length is not 0.
        const uint64_t last = at - length;
        char opcode[8];
        std::snprintf(opcode, sizeof opcode, "$%02X", image[last]);
        firstAddress = address;
        warning = "source line " + debugSourceText(info, info.lines[lineOf[i]]) + " has " + std::to_string(span.size) +
                  (span.size == 1 ? " byte" : " bytes") + " of code at " + hexAddress(int64_t(address)) +
                  ", but the image's instruction at " + hexAddress(int64_t(address + (last - from))) + " (opcode " +
                  opcode + ") takes " + std::to_string(length) + " and runs past it";
    }
    return warning;
}

}  // namespace

// Line records alone do not count: a line with no span covers no bytes, so no address could lead
// to it.
bool debugHasSourceLines(const DebugInfo& info) {
    for (const DebugLine& line : info.lines)
        if (!line.spans.empty()) return true;
    return false;
}

// Compares where the debug file puts each segment with where the image holds it, and returns the
// differences as text. An empty result means that nothing was found to differ, which includes
// cases where nothing could be compared. A null operandBytes leaves out the check of instructions.
std::vector<std::string> debugCheckImage(const DebugInfo& info, const uint8_t* image, size_t size,
                                         std::string_view imageName, const uint8_t* operandBytes) {
    std::vector<std::string> warnings;
    // The segments of the image's file; when it was renamed since and the
    // debug file names one output file only, that one.
    std::vector<std::string_view> outputs;
    for (const DebugSegment& segment : info.segments)
        if (segment.inImage && std::find(outputs.begin(), outputs.end(), baseName(segment.outputName)) == outputs.end())
            outputs.push_back(baseName(segment.outputName));
    if (outputs.empty()) return warnings;
    // Compared without directories, since the linker's output path need not be the path the image
    // is opened by.
    std::string_view output = baseName(imageName);
    if (std::find(outputs.begin(), outputs.end(), output) == outputs.end()) {
        if (outputs.size() > 1) {
            warnings.push_back("the debug file writes no segment to a file named " + messageQuoted(output));
            return warnings;
        }
        output = outputs[0];
    }
    // The program ROM as the loader maps it: 16 KiB at $8000 and again at
    // $C000, or 32 KiB at $8000; larger boards are not checked here.
    // A trainer's bytes are program ROM to the loader, so they move nothing.
    const InesHeader header = inesHeaderRead(image, size);
    // Without a whole header and its signature the program size is unknown, and 0 switches off the
    // mapping checks below; the test against the image's end still runs.
    const uint64_t programSize = header.whole && header.signature ? header.prgBytes : 0;
    const uint64_t programOffset = kInesHeaderSize;
    for (const DebugSegment& segment : info.segments) {
        if (!segment.inImage || segment.size == 0 || baseName(segment.outputName) != output) continue;
        const std::string named = "segment " + messageQuoted(segment.name);
        if (uint64_t(segment.imageOffset) + segment.size > size) {
            warnings.push_back(named + " (image offset " + std::to_string(segment.imageOffset) + ", size " +
                               std::to_string(segment.size) + ") runs past the end of the image (" +
                               std::to_string(size) + " bytes)");
            continue;
        }
        // Only segments that lie wholly in $8000 to $FFFF are compared. The test for 0 also
        // protects the division by programSize further down.
        if (programSize == 0 || programSize > 0x8000 || segment.writable || segment.start < 0x8000 ||
            uint64_t(segment.start) + segment.size > kAddresses)
            continue;
        // Signed, because a segment stored before the end of the header gives a negative offset,
        // which is then reported as outside the program.
        const int64_t inProgram = int64_t(segment.imageOffset) - int64_t(programOffset);
        if (inProgram < 0 || uint64_t(inProgram) + segment.size > programSize) {
            warnings.push_back(named + " at " + hexAddress(segment.start) + " lies outside the image's " +
                               std::to_string(programSize / 1024) + " KiB of program ROM");
            continue;
        }
        const uint64_t fromStart = segment.start - 0x8000u;
        // The remainder folds both copies of a 16 KiB program onto one. A segment at $C000 stored
        // right after the header has fromStart $4000, remainder 0 and inProgram 0, so it agrees.
        if (fromStart % programSize != uint64_t(inProgram)) {
            // The address reported lies in the same copy as the one expected: with 16 KiB, a
            // segment at $C100 whose bytes come right after the header gives $8000 + $4000 + 0,
            // which is $C000.
            const int64_t mapped = 0x8000 + int64_t(fromStart / programSize * programSize) + inProgram;
            warnings.push_back(named + " is at " + hexAddress(segment.start) +
                               " in the debug file, but the image holds its bytes at " + hexAddress(mapped));
        }
    }
    if (operandBytes) {
        std::string line = checkLineSpans(info, image, size, output, operandBytes);
        if (!line.empty()) warnings.push_back(std::move(line));
    }
    return warnings;
}
