// Writes a reproducible Shift-JIS text of Japanese prose and ASCII program lines, CRLF line ends:
//   zuka_gen_corpus OUT [MiB]     (100 MiB by default)
// The same arguments always give the same bytes, so figures from different runs compare.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One instance, made in main, is passed by reference to each Put function, so every draw moves the
// shared state on. Adding, dropping or reordering a draw changes the bytes that follow it.
struct SplitMix64 {
    uint64_t state;
    uint64_t Next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // n must not be 0; the result runs from 0 to n - 1.
    unsigned Below(unsigned n) { return static_cast<unsigned>(Next() % n); }
};

void PutPair(std::string& out, unsigned code)
{
    out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(code & 0xFF));
}

// A trail byte of a JIS X 0208 row in Shift-JIS: 0x40-0x7E and 0x80-0xFC.
unsigned TrailAt(unsigned index)
{
    // The two ranges hold 63 and 125 trails, 188 in all, and step over 0x7F: index 62 gives 0x7E,
    // 63 gives 0x80 and 187 gives 0xFC.
    index %= 188;
    return index < 63 ? 0x40 + index : 0x80 + (index - 63);
}

void PutHiragana(std::string& out, SplitMix64& rng) { PutPair(out, 0x829F + rng.Below(0x82F1 - 0x829F + 1)); }

void PutKatakana(std::string& out, SplitMix64& rng)
{
    unsigned code = 0x8340 + rng.Below(0x8396 - 0x8340 + 1);
    // 0x7F is no valid trail byte, so that draw is folded into 0x8380, which therefore comes up
    // twice as often as its neighbours.
    if (code == 0x837F)
        code = 0x8380;
    PutPair(out, code);
}

// Level-1 kanji: leads 0x88 (from trail 0x9F) to 0x98 (up to trail 0x72).
void PutKanji(std::string& out, SplitMix64& rng)
{
    for (;;) {
        const unsigned lead = 0x88 + rng.Below(0x98 - 0x88 + 1);
        const unsigned trail = TrailAt(rng.Below(188));
        // Both bytes are drawn again, so the number of draws per kanji varies.
        if ((lead == 0x88 && trail < 0x9F) || (lead == 0x98 && trail > 0x72))
            continue;
        PutPair(out, lead << 8 | trail);
        return;
    }
}

void PutJapaneseLine(std::string& out, SplitMix64& rng)
{
    static const unsigned kPunctuation[] = {0x8141, 0x8142, 0x8175, 0x8176, 0x815B, 0x8169, 0x816A};
    // 8 to 47 characters, not bytes, since most take two.
    const unsigned length = 8 + rng.Below(40);
    for (unsigned i = 0; i < length; ++i) {
        const unsigned pick = rng.Below(100);
        // The limits are cumulative: 45% hiragana, 30% kanji, 12% katakana, 6% punctuation, 4%
        // digits, 3% half-width. A pick of 80 gives katakana.
        if (pick < 45)
            PutHiragana(out, rng);
        else if (pick < 75)
            PutKanji(out, rng);
        else if (pick < 87)
            PutKatakana(out, rng);
        else if (pick < 93)
            PutPair(out, kPunctuation[rng.Below(7)]);
        else if (pick < 97)
            out.push_back(static_cast<char>('0' + rng.Below(10)));
        else
            out.push_back(static_cast<char>(0xB1 + rng.Below(0x2D)));  // half-width katakana
    }
}

void PutAsciiLine(std::string& out, SplitMix64& rng)
{
    static const char* const kWords[] = {"int", "return", "value", "count", "buffer", "if", "else", "for",
                                         "while", "line", "text", "offset", "index", "size", "const",
                                         "char", "static", "result", "begin", "end"};
    static const char* const kPunct[] = {" = ", "(", ")", ", ", "; ", " + ", "->", "[", "]", " "};
    out.append(4 * rng.Below(4), ' ');
    const unsigned tokens = 3 + rng.Below(10);
    for (unsigned i = 0; i < tokens; ++i) {
        // The bounds 20 and 10 must match the lengths of the two tables.
        out += kWords[rng.Below(20)];
        out += kPunct[rng.Below(10)];
    }
    if (rng.Below(4) == 0) {
        out += "// ";
        PutJapaneseLine(out, rng);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: zuka_gen_corpus OUT [MiB]\n");
        return 2;
    }
    const long mib = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 100;
    // Text that is not a number also lands here, since strtol gives 0 for it.
    if (mib <= 0) {
        std::fprintf(stderr, "zuka_gen_corpus: the size must be a positive number of MiB\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const uint64_t target = static_cast<uint64_t>(mib) << 20;
    SplitMix64 rng{20261215};
    std::string chunk;
    uint64_t written = 0;
    while (written < target) {
        chunk.clear();
        while (chunk.size() < (1u << 20)) {
            const unsigned kind = rng.Below(10);
            if (kind < 6)
                PutJapaneseLine(chunk, rng);
            else if (kind < 9)
                PutAsciiLine(chunk, rng);
            chunk += "\r\n";  // kind 9: an empty line
        }
        // The search accepts a CRLF starting at the target itself, so the file may pass it by two
        // bytes: with 100 bytes left and a CRLF at 100, 102 are kept. If the cut falls short, the
        // loop tries a fresh chunk, and stops once no line end fits.
        if (written + chunk.size() > target) {
            // End on a line boundary near the target so the file stays whole lines.
            std::size_t cut = chunk.rfind("\r\n", target - written);
            chunk.resize(cut == std::string::npos ? 0 : cut + 2);
            if (chunk.empty())
                break;
        }
        if (std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size()) {
            std::perror(argv[1]);
            return 1;
        }
        written += chunk.size();
    }
    // Buffered bytes may reach the disk only now, so a full disk can first show here.
    if (std::fclose(file) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
