#include "batch/PdfJoin.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace Batch {

namespace {

bool IsDelimiter(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0' || c == '/' || c == '[' ||
           c == ']' || c == '<' || c == '>' || c == '(' || c == ')' || c == '{' || c == '}' || c == '%';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::optional<long long> Number(std::string_view text)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    return value;
}

// Calls found(start, end, number) for each reference "N G R" in the text.
template <typename Found> void EachReference(std::string_view text, Found found)
{
    std::size_t at = 0;
    while (at < text.size()) {
        if (!IsDigit(text[at]) || (at > 0 && !IsDelimiter(text[at - 1]))) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && IsDigit(text[end]))
            ++end;
        std::size_t next = end;
        if (next < text.size() && text[next] == ' ') {
            std::size_t generation = ++next;
            while (next < text.size() && IsDigit(text[next]))
                ++next;
            if (next > generation && next + 1 < text.size() && text[next] == ' ' && text[next + 1] == 'R' &&
                (next + 2 == text.size() || IsDelimiter(text[next + 2]))) {
                found(at, next + 2, *Number(text.substr(at, end - at)));
                at = next + 2;
                continue;
            }
        }
        at = end;
    }
}

// One part read whole: its objects by number, where each one ends, and the
// numbers of its information, catalog and pages objects and of its pages.
class Part
{
public:
    explicit Part(const std::string& path) : path_(path)
    {
        // Read in one piece of its own size: a buffer grown as it is read
        // leaves its smaller copies behind in the heap, part after part.
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        const std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
        if (size < 0)
            Fail("cannot be read");
        bytes_.resize(std::size_t(size));
        in.seekg(0);
        if (!in.read(bytes_.data(), size))
            Fail("cannot be read");
        const std::string_view all = bytes_;
        const std::size_t startxref = all.rfind("startxref");
        if (startxref == std::string_view::npos)
            Fail("no startxref");
        const auto xref = Number(Trimmed(all.substr(startxref + 9, 32)));
        if (!xref || std::size_t(*xref) >= all.size() || all.substr(*xref, 5) != "xref\n")
            Fail("no cross-reference table");
        xref_ = std::size_t(*xref);
        // "xref\n0 N\n" and N entries of 20 bytes: "oooooooooo ggggg n \n".
        std::size_t at = xref_ + 5;
        const std::size_t line = all.find('\n', at);
        const std::string_view header = all.substr(at, line - at);
        if (header.substr(0, 2) != "0 ")
            Fail("a cross-reference table in several sections");
        const auto count = Number(Trimmed(header.substr(2)));
        if (!count || *count < 1 || line + 1 + std::size_t(*count) * 20 > all.size())
            Fail("a damaged cross-reference table");
        at = line + 1;
        offsets_.assign(std::size_t(*count), std::string_view::npos);
        for (long long object = 0; object < *count; ++object, at += 20)
            if (all[at + 17] == 'n')
                offsets_[object] = std::size_t(*Number(all.substr(at, 10)));
        std::vector<std::size_t> sorted;
        for (const std::size_t offset : offsets_)
            if (offset != std::string_view::npos)
                sorted.push_back(offset);
        std::sort(sorted.begin(), sorted.end());
        sorted.push_back(xref_);
        ends_ = sorted;

        const std::string_view trailer = all.substr(at);
        root_ = Reference(trailer, "/Root");
        info_ = Reference(trailer, "/Info");
        pages_ = Reference(Object(root_), "/Pages");
        const std::string_view pages = Object(pages_);
        const std::size_t kids = pages.find("/Kids");
        const std::size_t open = pages.find('[', kids);
        const std::size_t close = pages.find(']', open);
        if (kids == std::string_view::npos || open == std::string_view::npos || close == std::string_view::npos)
            Fail("no page list");
        EachReference(pages.substr(open, close - open),
                      [&](std::size_t, std::size_t, long long object) { kids_.push_back(int(object)); });
    }

    int Size() const { return int(offsets_.size()); }
    bool InUse(int object) const { return offsets_[object] != std::string_view::npos; }
    int Root() const { return root_; }
    int Info() const { return info_; }
    int Pages() const { return pages_; }
    const std::vector<int>& Kids() const { return kids_; }

    // The object's text after "N G obj", up to the next object.
    std::string_view Object(int object) const
    {
        if (object <= 0 || object >= Size() || !InUse(object))
            Fail("a reference to a missing object");
        const std::size_t start = offsets_[object];
        const std::size_t end = *std::upper_bound(ends_.begin(), ends_.end(), start);
        const std::string_view text = std::string_view(bytes_).substr(start, end - start);
        const std::size_t keyword = text.find("obj");
        if (keyword == std::string_view::npos || keyword > 24)
            Fail("an object without its header");
        return text.substr(keyword + 3);
    }

    [[noreturn]] void Fail(const char* what) const
    {
        throw std::runtime_error(path_ + ": not a PDF file this program wrote (" + what + ")");
    }

private:
    static std::string_view Trimmed(std::string_view text)
    {
        while (!text.empty() && IsDelimiter(text.front()))
            text.remove_prefix(1);
        return text;
    }

    int Reference(std::string_view text, std::string_view key) const
    {
        const std::size_t at = text.find(key);
        if (at == std::string_view::npos)
            Fail("a missing entry");
        int object = 0;
        EachReference(text.substr(at + key.size(), 32), [&](std::size_t, std::size_t, long long found) {
            if (object == 0)
                object = int(found);
        });
        if (object <= 0)
            Fail("a missing reference");
        return object;
    }

    std::string path_;
    std::string bytes_;
    std::size_t xref_ = 0;
    std::vector<std::size_t> offsets_;
    std::vector<std::size_t> ends_;
    int root_ = 0;
    int info_ = 0;
    int pages_ = 0;
    std::vector<int> kids_;
};

// Where a stream's data begins: after the "stream" keyword that follows
// its dictionary; npos for an object that is no stream.
std::size_t StreamData(std::string_view object)
{
    std::size_t at = 0;
    while ((at = object.find("stream", at)) != std::string_view::npos) {
        std::size_t before = at;
        while (before > 0 && (object[before - 1] == ' ' || object[before - 1] == '\n' || object[before - 1] == '\r'))
            --before;
        const bool afterDictionary = before >= 2 && object.substr(before - 2, 2) == ">>";
        std::size_t after = at + 6;
        if (afterDictionary && after < object.size() && (object[after] == '\n' || object[after] == '\r')) {
            if (object[after] == '\r' && after + 1 < object.size() && object[after + 1] == '\n')
                ++after;
            return after + 1;
        }
        at += 6;
    }
    return std::string_view::npos;
}

class Output
{
public:
    explicit Output(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "wb"))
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
        if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size())
            Fail();
        written_ += text.size();
    }

    // The text with every reference to an object renumbered.
    template <typename Map> void WriteRenumbered(std::string_view text, Map map)
    {
        std::size_t copied = 0;
        EachReference(text, [&](std::size_t start, std::size_t end, long long object) {
            Write(text.substr(copied, start - copied));
            Write(std::to_string(map(int(object))) + " 0 R");
            copied = end;
        });
        Write(text.substr(copied));
    }

    void Close()
    {
        const bool flushed = std::fflush(file_) == 0;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (!flushed || !closed)
            Fail();
    }

private:
    [[noreturn]] void Fail() const { throw std::runtime_error(path_ + ": cannot be written"); }

    std::string path_;
    std::FILE* file_;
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
    std::vector<int> renumbered(part.Size(), 0);
    for (int object = 1; object < part.Size(); ++object) {
        if (!part.InUse(object))
            continue;
        if (object == part.Info())
            renumbered[object] = InfoObject;
        else if (object == part.Root())
            renumbered[object] = CatalogObject;
        else if (object == part.Pages())
            renumbered[object] = PagesObject;
        else
            renumbered[object] = state.next++;
    }
    const auto map = [&](int object) {
        if (object <= 0 || object >= part.Size() || renumbered[object] == 0)
            part.Fail("a reference to a missing object");
        return renumbered[object];
    };
    state.offsets.resize(state.next, 0);
    for (int object = 1; object < part.Size(); ++object) {
        const int to = renumbered[object];
        if (to == 0 || to == PagesObject || (!state.first && to < PagesObject))
            continue;
        const std::string_view text = part.Object(object);
        state.offsets[to] = out.Position();
        out.Write(std::to_string(to) + " 0 obj");
        if (object == part.Info()) {
            out.Write(text); // texts only, no references
            continue;
        }
        const std::size_t data = StreamData(text);
        out.WriteRenumbered(text.substr(0, data), map);
        if (data != std::string_view::npos)
            out.Write(text.substr(data));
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
    for (const int kid : state.kids)
        out.Write(std::to_string(kid) + " 0 R\n");
    out.Write("]\n/Count " + std::to_string(state.kids.size()) +
              "\n/ProcSet [/PDF /Text /ImageB /ImageC]\n>>\nendobj\n");

    const std::size_t xref = out.Position();
    out.Write("xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f \n");
    char entry[32];
    for (std::size_t object = 1; object < offsets.size(); ++object) {
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets[object]);
        out.Write(entry);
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
