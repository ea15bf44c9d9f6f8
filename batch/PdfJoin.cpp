// The PDF files of a batch's slices joined into one, refusing whatever it does not fully understand.
#include "batch/PdfJoin.h"

#include "platform/DurableFile.h"
#include "platform/MappedFile.h"
#include "platform/RemovableFile.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace Batch {

namespace {

// The classes of characters in the PDF grammar, looked up once per byte.
enum CharClass : unsigned char { Regular, White, Delimiter };

constexpr std::array<CharClass, 256> Classes = [] {
    std::array<CharClass, 256> classes{};
    for (const unsigned char c : std::string_view(" \n\r\t\f\0", 6))
        classes[c] = White;
    for (const unsigned char c : std::string_view("()<>[]{}/%"))
        classes[c] = Delimiter;
    return classes;
}();

bool IsWhite(char c)
{
    return Classes[static_cast<unsigned char>(c)] == White;
}

bool IsDelimiter(char c)
{
    return Classes[static_cast<unsigned char>(c)] == Delimiter;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Digits only, the whole text.
std::optional<long long> Unsigned(std::string_view text)
{
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    long long value = 0;
    for (const char c : text) {
        if (!IsDigit(c))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<long long> Integer(std::string_view text)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    const std::optional<long long> value = Unsigned(text);
    if (!value)
        return std::nullopt;
    return negative ? -*value : *value;
}

bool IsReal(std::string_view text)
{
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos || text.size() == 1)
        return false;
    return std::all_of(text.begin(), text.begin() + point, IsDigit) &&
           std::all_of(text.begin() + point + 1, text.end(), IsDigit);
}

// A value of an object as far as the join needs to know it: numbers, names,
// references and their containers; strings and the rest are only skipped.
struct Value
{
    enum Type { Other, Integer, Name, Reference, Array, Dictionary };
    Type type = Other;
    long long number = 0;     // an integer, or the object a reference names
    std::string_view name;    // a name, without its slash
    std::vector<Value> items; // an array's items; a dictionary's keys and values in turn

    const Value* Find(std::string_view key) const
    {
        for (std::size_t at = 0; type == Dictionary && at + 1 < items.size(); at += 2)
            if (items[at].name == key)
                return &items[at + 1];
        return nullptr;
    }

    static Value Of(Type type)
    {
        Value value;
        value.type = type;
        return value;
    }

    bool Is(Type wanted) const { return type == wanted; }
    bool IsName(std::string_view wanted) const { return type == Name && name == wanted; }
};

// Where a reference "N 0 R" stands in the file, and the object it names.
struct Reference
{
    std::size_t start;
    std::size_t end;
    long long object;
};

// A file's name as a message gives it.
QString Named(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

[[noreturn]] void Refuse(const std::string& path, const std::string& what)
{
    throw EPdfNotJoinable(Named(path) + QStringLiteral(": não está na forma dos PDFs que este programa grava (") +
                          QString::fromStdString(what) + u')');
}

// Reads the objects of a PDF file by its grammar, so that a number in a
// string or in a stream is never taken for a reference.
class Parser
{
public:
    // The text from at up to end only. The items of containers nested
    // deeper than levels are read, not kept.
    Parser(const std::string& path, std::string_view text, std::size_t at, std::size_t end, int levels = 1)
        : path_(path), text_(text.substr(0, end)), at_(at), levels_(levels)
    {}

    std::size_t At() const { return at_; }
    std::vector<Reference> TakeReferences() { return std::move(references_); }

    void SkipWhite()
    {
        while (at_ < text_.size()) {
            if (IsWhite(text_[at_])) {
                ++at_;
            } else if (text_[at_] == '%') {
                while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r')
                    ++at_;
            } else {
                break;
            }
        }
    }

    // A run of regular characters: a number or a keyword; empty before a delimiter.
    std::string_view Word()
    {
        const std::size_t start = at_;
        while (at_ < text_.size() && !IsWhite(text_[at_]) && !IsDelimiter(text_[at_]))
            ++at_;
        return text_.substr(start, at_ - start);
    }

    bool Keyword(std::string_view word)
    {
        SkipWhite();
        const std::size_t start = at_;
        if (Word() == word)
            return true;
        at_ = start;
        return false;
    }

    // "N 0 obj", the number given.
    void Header(long long object)
    {
        SkipWhite();
        if (Unsigned(Word()) != object)
            Fail("an entry that points elsewhere than its object");
        SkipWhite();
        if (Word() != "0")
            Fail("an object of a later generation");
        if (!Keyword("obj"))
            Fail("an entry that points elsewhere than its object");
    }

    Value Parse(int depth = 0)
    {
        if (depth > 64)
            Fail("values nested too deep");
        SkipWhite();
        if (at_ >= text_.size())
            Fail("an object cut short");
        const char c = text_[at_];
        if (c == '/') {
            ++at_;
            Value name = Value::Of(Value::Name);
            name.name = Word();
            return name;
        }
        if (c == '(') {
            SkipString();
            return {};
        }
        if (c == '<' && at_ + 1 < text_.size() && text_[at_ + 1] == '<') {
            at_ += 2;
            Value dictionary = Value::Of(Value::Dictionary);
            for (;;) {
                SkipWhite();
                if (text_.substr(at_, 2) == ">>") {
                    at_ += 2;
                    return dictionary;
                }
                Value key = Parse(depth + 1);
                if (!key.Is(Value::Name))
                    Fail("a dictionary key that is no name");
                Value value = Parse(depth + 1);
                if (depth < levels_) {
                    dictionary.items.push_back(std::move(key));
                    dictionary.items.push_back(std::move(value));
                }
            }
        }
        if (c == '<') {
            SkipHexString();
            return {};
        }
        if (c == '[') {
            ++at_;
            Value array = Value::Of(Value::Array);
            for (;;) {
                SkipWhite();
                if (at_ < text_.size() && text_[at_] == ']') {
                    ++at_;
                    return array;
                }
                Value item = Parse(depth + 1);
                if (depth < levels_)
                    array.items.push_back(std::move(item));
            }
        }
        if (IsDelimiter(c))
            Fail("a delimiter out of place");
        const std::size_t start = at_;
        const std::string_view word = Word();
        if (const std::optional<long long> number = Integer(word)) {
            const std::size_t after = at_;
            SkipWhite();
            const std::optional<long long> generation = Unsigned(Word());
            if (generation && Keyword("R")) {
                if (*generation != 0)
                    Fail("an object of a later generation");
                if (*number <= 0 || word.front() == '+' || word.front() == '-')
                    Fail("a reference to a missing object");
                references_.push_back({start, at_, *number});
                Value reference = Value::Of(Value::Reference);
                reference.number = *number;
                return reference;
            }
            at_ = after;
            Value integer = Value::Of(Value::Integer);
            integer.number = *number;
            return integer;
        }
        if (IsReal(word) || word == "true" || word == "false" || word == "null")
            return {};
        Fail("an unknown keyword");
    }

    [[noreturn]] void Fail(const std::string& what) const { Refuse(path_, what); }

private:
    // A literal string: balanced parentheses, any escaped.
    void SkipString()
    {
        int depth = 0;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '\\')
                ++at_;
            else if (c == '(')
                ++depth;
            else if (c == ')' && --depth == 0)
                return;
        }
        Fail("a string cut short");
    }

    void SkipHexString()
    {
        for (++at_; at_ < text_.size(); ++at_) {
            const char c = text_[at_];
            if (c == '>') {
                ++at_;
                return;
            }
            if (!IsWhite(c) && !IsDigit(c) && !((c | 0x20) >= 'a' && (c | 0x20) <= 'f'))
                Fail("a damaged hexadecimal string");
        }
        Fail("a string cut short");
    }

    const std::string& path_;
    std::string_view text_;
    std::size_t at_;
    int levels_;
    std::vector<Reference> references_;
};

// One object of a part: its value, where its text after "N 0 obj" begins and
// ends (after "endobj"), the references in it and, for a stream, where the
// data begins.
struct Object
{
    Value value;
    std::size_t body = 0;
    std::size_t end = 0;
    std::size_t data = std::string_view::npos;
    std::vector<Reference> references;
};

// How many objects of a part are read or copied before the pages read are
// let go: a few hundred kilobytes of a part.
constexpr int ForgetEvery = 256;

// One part read whole and checked: its objects by number, and the numbers
// of its information, catalog and pages objects and of its pages.
class Part
{
public:
    explicit Part(const std::string& path) : path_(path), mapping_(path)
    {
        // Mapped rather than read: the pages already looked at are let go
        // as the join goes on (Forget), so that a part of thousands of pages
        // is never held whole, neither in the heap nor resident.
        if (mapping_.State() == Platform::MappedFile::Status::Empty)
            Incomplete("cortado");
        if (mapping_.State() != Platform::MappedFile::Status::Mapped)
            Incomplete("não pôde ser lido");
        bytes_ = mapping_.Bytes();
        const std::string_view all = bytes_;

        // A file written to its end closes with its marker; one cut short (a
        // full disk) is no file to join.
        std::size_t last = all.size();
        while (last > 0 && IsWhite(all[last - 1]))
            --last;
        if (last < 5 || all.substr(last - 5, 5) != "%%EOF")
            Incomplete("cortado");
        const std::size_t startxref = all.rfind("startxref", last);
        if (startxref == std::string_view::npos)
            Incomplete("cortado");
        if (all.substr(0, 5) != "%PDF-")
            Fail("no PDF header");
        Parser tail(path_, all, startxref + 9, last - 5);
        tail.SkipWhite();
        const std::optional<long long> xref = Unsigned(tail.Word());
        tail.SkipWhite();
        if (!xref || tail.At() != last - 5 || std::size_t(*xref) >= startxref)
            Fail("a damaged pointer to the cross-reference table");
        xref_ = std::size_t(*xref);
        ReadCrossReference(all, startxref);

        std::vector<std::size_t> sorted;
        for (const std::size_t offset : offsets_)
            if (offset != std::string_view::npos)
                sorted.push_back(offset);
        sorted.push_back(xref_);
        std::sort(sorted.begin(), sorted.end());
        ends_ = std::move(sorted);
        for (int object = 1; object < Size(); ++object) {
            if (InUse(object))
                Parser(path_, bytes_, offsets_[object], bytes_.size()).Header(object);
            if (object % ForgetEvery == 0)
                Forget();
        }

        const Object catalog = Read(root_);
        if (!OnlyKeys(catalog.value, {"Type", "Pages"}) || !catalog.value.Find("Type")->IsName("Catalog"))
            Fail("a catalog with more than the pages");
        pages_ = ReferenceTo(catalog.value, "Pages");
        const Object info = Read(info_);
        if (!info.value.Is(Value::Dictionary) || !info.references.empty() || info.data != std::string_view::npos)
            Fail("an information dictionary with references");

        // One node of pages, each of its kids a page: what else a tree can
        // carry for its pages (their size, resources, turn) would be lost.
        const Object pages = Read(pages_, 2);
        if (!OnlyKeys(pages.value, {"Type", "Kids", "Count", "ProcSet"}) || !pages.value.Find("Type")->IsName("Pages"))
            Fail("a page tree node that pages inherit from");
        const Value* kids = pages.value.Find("Kids");
        const Value* count = pages.value.Find("Count");
        if (!kids || !kids->Is(Value::Array) || !count || !count->Is(Value::Integer))
            Fail("no page list");
        for (const Value& kid : kids->items) {
            if (!kid.Is(Value::Reference))
                Fail("a page list with more than references");
            const Object page = Read(kid.number);
            const Value* type = page.value.Find("Type");
            const Value* parent = page.value.Find("Parent");
            if (!type || !type->IsName("Page"))
                Fail("a page tree of more than one level");
            if (!parent || !parent->Is(Value::Reference) || parent->number != pages_)
                Fail("a page whose parent is not the page list");
            if (!kids_.insert(int(kid.number)).second)
                Fail("a page listed twice");
            order_.push_back(int(kid.number));
        }
        if (count->number != (long long)(order_.size()))
            Fail("a page count that is not the number of pages");
        Forget();
    }

    // The pages of the file read so far leave memory; read again, they come
    // back from the system's cache of the file.
    void Forget() const { mapping_.Forget(); }

    int Size() const { return int(offsets_.size()); }
    bool InUse(int object) const { return offsets_[object] != std::string_view::npos; }
    int Root() const { return root_; }
    int Info() const { return info_; }
    int Pages() const { return pages_; }
    const std::vector<int>& Kids() const { return order_; }
    bool Listed(int object) const { return kids_.count(object) != 0; }
    std::string_view Bytes() const { return bytes_; }

    // The object, checked: its header names it, it ends before the next
    // object begins, and a stream's data is as long as its /Length says.
    Object Read(long long number, int levels = 1) const
    {
        if (number <= 0 || number >= Size() || !InUse(int(number)))
            Fail("a reference to a missing object");
        const std::size_t start = offsets_[number];
        const std::size_t next = *std::upper_bound(ends_.begin(), ends_.end(), start);
        Parser parser(path_, bytes_, start, next, levels);
        parser.Header(number);
        Object object;
        object.body = parser.At();
        object.value = parser.Parse();
        if (const Value* type = object.value.Find("Type"); type && (type->IsName("ObjStm") || type->IsName("XRef")))
            Fail("an object stream");
        object.references = parser.TakeReferences();
        // A stream's data is as long as its /Length says, and its end follows.
        std::optional<Parser> afterData;
        if (parser.Keyword("stream")) {
            if (!object.value.Is(Value::Dictionary))
                Fail("a stream without its dictionary");
            std::size_t at = parser.At();
            if (bytes_.compare(at, 2, "\r\n") == 0)
                at += 2;
            else if (at < next && bytes_[at] == '\n')
                at += 1;
            else
                Fail("a stream keyword without its end of line");
            object.data = at;
            const Value* length = object.value.Find("Length");
            long long size = -1;
            if (length && length->Is(Value::Integer))
                size = length->number;
            else if (length && length->Is(Value::Reference) && length->number != number)
                if (const Object stored = Read(length->number);
                    stored.value.Is(Value::Integer) && stored.data == std::string_view::npos)
                    size = stored.value.number;
            if (size < 0 || std::size_t(size) > next - at)
                Fail("a stream without its length");
            afterData.emplace(path_, bytes_, at + std::size_t(size), next);
            if (!afterData->Keyword("endstream"))
                Fail("a stream of another length than its /Length");
        }
        Parser& end = afterData ? *afterData : parser;
        if (!end.Keyword("endobj"))
            Fail("an object without its end");
        object.end = end.At();
        end.SkipWhite();
        if (end.At() != next)
            Fail("text between objects");
        return object;
    }

    [[noreturn]] void Fail(const std::string& what) const { Refuse(path_, what); }

private:
    [[noreturn]] void Incomplete(const char* what) const
    {
        throw EPdfJoinFailed(Named(path_) + QStringLiteral(": não é um PDF completo (") + QString::fromUtf8(what) +
                             u')');
    }

    static bool OnlyKeys(const Value& dictionary, std::initializer_list<std::string_view> allowed)
    {
        if (!dictionary.Is(Value::Dictionary) || !dictionary.Find("Type"))
            return false;
        for (std::size_t at = 0; at < dictionary.items.size(); at += 2)
            if (std::find(allowed.begin(), allowed.end(), dictionary.items[at].name) == allowed.end())
                return false;
        return true;
    }

    int ReferenceTo(const Value& dictionary, std::string_view key) const
    {
        const Value* value = dictionary.Find(key);
        if (!value || !value->Is(Value::Reference) || value->number >= Size())
            Fail("a missing reference");
        return int(value->number);
    }

    // "xref", one section "0 N" of N entries of 20 bytes ("oooooooooo ggggg
    // n \n"), then the trailer; nothing else.
    void ReadCrossReference(std::string_view all, std::size_t startxref)
    {
        std::size_t at = xref_;
        const auto endOfLine = [&] {
            if (all.substr(at, 2) == "\r\n")
                at += 2;
            else if (at < all.size() && (all[at] == '\n' || all[at] == '\r'))
                at += 1;
            else
                Fail("a damaged cross-reference table");
        };
        if (all.substr(at, 4) != "xref")
            Fail("a cross-reference stream");
        at += 4;
        endOfLine();
        const std::size_t space = all.find(' ', at);
        const std::size_t line = all.find_first_of("\r\n", at);
        if (space == std::string_view::npos || line == std::string_view::npos || space > line ||
            all.substr(at, space - at) != "0")
            Fail("a cross-reference table in several sections");
        const std::optional<long long> count = Unsigned(all.substr(space + 1, line - space - 1));
        at = line;
        endOfLine();
        if (!count || *count < 1 || std::size_t(*count) > (startxref - at) / 20)
            Fail("a damaged cross-reference table");
        offsets_.assign(std::size_t(*count), std::string_view::npos);
        for (long long object = 0; object < *count; ++object, at += 20) {
            const std::string_view entry = all.substr(at, 20);
            const std::optional<long long> offset = Unsigned(entry.substr(0, 10));
            const std::optional<long long> generation = Unsigned(entry.substr(11, 5));
            const std::string_view end = entry.substr(18, 2);
            if (!offset || !generation || entry[10] != ' ' || entry[16] != ' ' ||
                (entry[17] != 'n' && entry[17] != 'f') || (end != " \n" && end != " \r" && end != "\r\n"))
                Fail("a damaged cross-reference table");
            if (entry[17] == 'f')
                continue;
            if (object == 0 || std::size_t(*offset) >= xref_ || *offset < 5)
                Fail("a damaged cross-reference table");
            if (*generation != 0)
                Fail("an object of a later generation");
            offsets_[object] = std::size_t(*offset);
        }
        if (at < startxref && IsDigit(all[at]))
            Fail("a cross-reference table in several sections");
        Parser trailer(path_, all, at, startxref);
        if (!trailer.Keyword("trailer"))
            Fail("a damaged cross-reference table");
        const Value dictionary = trailer.Parse();
        trailer.SkipWhite();
        if (trailer.At() != startxref || !dictionary.Is(Value::Dictionary))
            Fail("a damaged trailer");
        // No earlier table (an update appended), no encryption.
        for (std::size_t key = 0; key < dictionary.items.size(); key += 2)
            if (const std::string_view name = dictionary.items[key].name;
                name != "Size" && name != "Root" && name != "Info" && name != "ID")
                Fail("a trailer with /" + std::string(name));
        const Value* size = dictionary.Find("Size");
        if (!size || !size->Is(Value::Integer) || size->number != *count)
            Fail("a trailer whose size is not the table's");
        root_ = ReferenceTo(dictionary, "Root");
        info_ = ReferenceTo(dictionary, "Info");
    }

    std::string path_;
    // The file in memory, unmapped with the part, or when reading it fails.
    Platform::MappedFile mapping_;
    std::string_view bytes_;
    std::size_t xref_ = 0;
    std::vector<std::size_t> offsets_;
    std::vector<std::size_t> ends_;
    int root_ = 0;
    int info_ = 0;
    int pages_ = 0;
    std::unordered_set<int> kids_;
    std::vector<int> order_;
};

class Output
{
public:
    explicit Output(const std::string& path) : path_(path), file_(Platform::CreateRemovable(path))
    {
        if (!file_)
            Fail();
    }
    ~Output()
    {
        if (file_)
            std::fclose(file_);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    std::size_t Position() const { return written_; }

    void Write(std::string_view text)
    {
        buffer_.append(text);
        written_ += text.size();
        if (buffer_.size() >= BufferSize)
            Flush();
    }

    void Write(long long number)
    {
        char digits[24];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
        Write(std::string_view(digits, std::size_t(end - digits)));
    }

    // The bytes from start to end of the file with each reference in them
    // (in order) renumbered.
    template <typename Map>
    void WriteRenumbered(std::string_view file, std::size_t start, std::size_t end,
                         const std::vector<Reference>& references, Map map)
    {
        std::size_t copied = start;
        for (const Reference& reference : references) {
            Write(file.substr(copied, reference.start - copied));
            Write(map(reference.object));
            Write(" 0 R");
            copied = reference.end;
        }
        Write(file.substr(copied, end - copied));
    }

    void Close()
    {
        Flush();
        const bool flushed = std::fflush(file_) == 0;
        const int flushError = errno;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (!flushed)
            errno = flushError;
        if (!flushed || !closed)
            Fail();
    }

private:
    // Written a large piece at a time: a part is copied in thousands of small pieces.
    static constexpr std::size_t BufferSize = 1 << 20;

    void Flush()
    {
        if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
            Fail();
        buffer_.clear();
    }

    [[noreturn]] void Fail() const
    {
        const bool full = Platform::NoRoomLeft(errno);
        throw EPdfJoinFailed(Named(path_) + QStringLiteral(": não pôde ser gravado") +
                                 (full ? QStringLiteral(" (disco cheio)") : QString()),
                             full);
    }

    std::string path_;
    std::FILE* file_;
    std::string buffer_;
    std::size_t written_ = 0;
};

// Objects 1, 2 and 3 of the whole: the first part's information and
// catalog, and one list of every page; the parts' objects follow.
constexpr int InfoObject = 1;
constexpr int CatalogObject = 2;
constexpr int PagesObject = 3;

} // namespace

struct PdfJoin::State
{
    explicit State(const std::string& target) : out(target) {}

    Output out;
    std::vector<std::size_t> offsets = std::vector<std::size_t>(PagesObject + 1, 0);
    std::vector<int> kids;
    int next = PagesObject + 1;
    bool first = true;
};

PdfJoin::PdfJoin(const std::string& target) : state_(std::make_unique<State>(target))
{
    state_->out.Write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

PdfJoin::~PdfJoin() = default;

void PdfJoin::Add(const std::string& path)
{
    State& state = *state_;
    Output& out = state.out;
    const Part part(path);
    // Every object is read and checked before anything of the part is
    // written; of each, only where it stands and its references are kept, so
    // that a part of thousands of pages holds little more than its bytes.
    struct Kept
    {
        std::size_t body = 0;
        std::size_t end = 0;
        std::vector<Reference> references;
    };
    std::vector<std::optional<Kept>> objects(part.Size());
    for (int object = 1; object < part.Size(); ++object) {
        if (!part.InUse(object))
            continue;
        Object read = part.Read(object);
        const Value* type = read.value.Find("Type");
        if ((type && type->IsName("Page") && !part.Listed(object)) ||
            (type && type->IsName("Pages") && object != part.Pages()))
            part.Fail("a page outside the page list");
        objects[object] = Kept{read.body, read.end, std::move(read.references)};
        if (object % ForgetEvery == 0)
            part.Forget();
    }
    std::vector<int> renumbered(part.Size(), 0);
    int next = state.next;
    for (int object = 1; object < part.Size(); ++object) {
        if (!objects[object])
            continue;
        if (object == part.Info())
            renumbered[object] = InfoObject;
        else if (object == part.Root())
            renumbered[object] = CatalogObject;
        else if (object == part.Pages())
            renumbered[object] = PagesObject;
        else
            renumbered[object] = next++;
    }
    const auto map = [&](long long object) {
        if (object <= 0 || object >= part.Size() || renumbered[object] == 0)
            part.Fail("a reference to a missing object");
        return renumbered[object];
    };
    for (const std::optional<Kept>& object : objects)
        if (object)
            for (const Reference& reference : object->references)
                map(reference.object);

    state.next = next;
    state.offsets.resize(state.next, 0);
    for (int object = 1; object < part.Size(); ++object) {
        const int to = renumbered[object];
        if (to == 0 || to == PagesObject || (!state.first && to < PagesObject))
            continue;
        const Kept& read = *objects[object];
        state.offsets[to] = out.Position();
        out.Write(to);
        out.Write(" 0 obj");
        out.WriteRenumbered(part.Bytes(), read.body, read.end, read.references, map);
        out.Write("\n");
        if (object % ForgetEvery == 0)
            part.Forget();
    }
    for (const int kid : part.Kids())
        state.kids.push_back(map(kid));
    state.first = false;
}

void PdfJoin::Finish()
{
    State& state = *state_;
    Output& out = state.out;
    std::vector<std::size_t>& offsets = state.offsets;
    offsets[PagesObject] = out.Position();
    out.Write("3 0 obj\n<<\n/Type /Pages\n/Kids \n[\n");
    for (const int kid : state.kids) {
        out.Write(kid);
        out.Write(" 0 R\n");
    }
    out.Write("]\n/Count " + std::to_string(state.kids.size()) +
              "\n/ProcSet [/PDF /Text /ImageB /ImageC]\n>>\nendobj\n");

    const std::size_t xref = out.Position();
    out.Write("xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f \n");
    char entry[] = "0000000000 00000 n \n";
    for (std::size_t object = 1; object < offsets.size(); ++object) {
        std::size_t offset = offsets[object];
        for (int digit = 9; digit >= 0; --digit, offset /= 10)
            entry[digit] = char('0' + offset % 10);
        out.Write(std::string_view(entry, 20));
    }
    out.Write("trailer\n<<\n/Size " + std::to_string(offsets.size()) + "\n/Info 1 0 R\n/Root 2 0 R\n>>\nstartxref\n" +
              std::to_string(xref) + "\n%%EOF\n");
    out.Close();
}

void JoinPdf(const std::vector<std::string>& parts, const std::string& target)
{
    PdfJoin join(target);
    for (const std::string& part : parts)
        join.Add(part);
    join.Finish();
}

} // namespace Batch
