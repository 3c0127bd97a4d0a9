// The document's commands without a window: the enciphered form (round trips, its envelope and every
// failure), the whole-text code conversions and their exact undo, the counts, reloading in a code from
// files iconv wrote, and tofa's argument vector.
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/base/registry.h"
#include "zuka/document/cipher.h"
#include "zuka/document/tests/doc_fixture.h"

using namespace doctest;

namespace {

// iconv as the oracle of the codes.
std::string IconvFromUtf8(const std::string& utf8, const char* code) {
    // Only the output is kept, so if iconv fails, that shows up as a differing or empty text in
    // the caller's comparison and not as an error here.
    return zk::oracle::runOnInput({"iconv", "-f", "UTF-8", "-t", code}, utf8).out;
}

// The least cost libsodium accepts for deriving a key. The tests derive one for nearly every
// encipher and decipher, so higher limits would slow them all down.
const CipherLimits kSmall{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};

// getline drops each '\n' and gives no empty line after the last one, so lines.back() is the
// closing ruler of a complete form.
std::vector<std::string> Lines(const std::string& form) {
    std::vector<std::string> out;
    std::istringstream in(form);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A Shift-JIS text of about `bytes` bytes: kanji, kana, ASCII and line ends.
std::string JapaneseText(std::size_t bytes, const char* lineEnd = "\n") {
    // The line end is added after the conversion, so it stays byte for byte as given. With "\n" a
    // chunk is 39 bytes: 28 for the kanji, full-width kana and the comma, 2 half-width kana, 8
    // ASCII bytes with blanks, the rest the full stop and line end.
    const std::string chunk = IconvFromUtf8("日本語のテキスト、かなカナｶﾅ abc 123。", "CP932") + lineEnd;
    // Whole chunks only, so a two-byte character is never cut in half. The result may be shorter
    // than asked for: 300 gives 7 chunks, 273 bytes.
    std::string out;
    while (out.size() + chunk.size() <= bytes) out += chunk;
    return out;
}

// The body bytes of a form, and a form made again from changed body bytes with its hash renewed:
// what a writer with other parameters would have produced.
std::vector<unsigned char> BodyOf(const std::string& form) {
    // A digit's value is its place in this string. The order must match the one in Reform, or a
    // body would not survive the way there and back.
    static constexpr std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::vector<std::string> lines = Lines(form);
    std::string all;
    // Skips the two header lines, the opening ruler and the closing ruler. Joining the lines first
    // matters for groups of three digits that a line end might split.
    for (std::size_t i = 3; i + 1 < lines.size(); ++i) all += lines[i];
    std::vector<unsigned char> body;
    for (std::size_t i = 0; i + 2 < all.size(); i += 3) {
        // Three digits carry one pair of bytes, high byte first; the first digit holds just the
        // top 4 of the 16 bits. "AEB" has the values 0, 4 and 1, giving 4 << 6 | 1 = 0x0101, so
        // the bytes 0x01 0x01.
        const unsigned v = (digits.find(all[i]) << 12) | (digits.find(all[i + 1]) << 6) | digits.find(all[i + 2]);
        body.push_back(static_cast<unsigned char>(v >> 8));
        body.push_back(static_cast<unsigned char>(v));
    }
    return body;
}
// Here n is the length of the plain text, which places the hash. The body is taken by value, so
// the caller's copy keeps its old hash, and its size must be even because bytes are written in
// pairs.
std::string Reform(const std::string& form, std::vector<unsigned char> body, std::size_t n) {
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::vector<std::string> lines = Lines(form);
    const std::string header = lines[0] + "\n" + lines[1] + "\n";
    // The body's layout: a leading byte, 8 bytes of opslimit, 8 of memlimit, 16 of salt, 24 of
    // nonce, then n enciphered bytes and their 16-byte tag. The hash follows at 73 + n, which is
    // 88 for a text of 15 bytes.
    const std::size_t hashed = 1 + 8 + 8 + 16 + 24 + n + 16;
    crypto_generichash(&body[hashed], 16, nullptr, 0, nullptr, 0);
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, 16);
    // The hash covers both header lines with their '\n', then the body up to the hash itself. The
    // rulers are left out, as is the padding byte after the hash.
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(header.data()), header.size());
    crypto_generichash_update(&state, body.data(), hashed);
    crypto_generichash_final(&state, &body[hashed], 16);
    std::string out = header + lines[2] + "\n";
    for (std::size_t j = 0; j < body.size(); j += 2) {
        // 48 bytes are 24 pairs, so 72 digits to a line. The break comes before a line and not
        // after it, so a body that ends exactly on 48 bytes leaves no empty line.
        if (j && j % 48 == 0) out += '\n';
        const unsigned v = (body[j] << 8) | body[j + 1];
        out += digits[v >> 12];
        out += digits[(v >> 6) & 63];
        out += digits[v & 63];
    }
    return out + "\n" + lines[2] + "\n";
}

}  // namespace

// ---- The enciphered form -----------------------------------------------------------------------------

TEST(CipherForm, RoundTripsAndEnvelope) {
    struct Case {
        const char* what;
        std::string text;
    };
    // The lengths give both parities of the body: 48 bytes of text need a padding byte (137 to
    // 138), 49 do not (138). The last text needs its explicit length, since its leading NUL would
    // otherwise make it empty.
    const Case cases[] = {
        {"empty", ""},
        {"8 bytes", "abcdefgh"},
        {"48 bytes", std::string(48, 'x')},
        {"49 bytes", std::string(49, 'y')},
        {"LF", "a\nb\n"},
        {"CR LF", "a\r\nb\r\n"},
        {"CR", "a\rb\r"},
        {"CR CR LF", "a\r\r\nb"},
        {"Japanese", JapaneseText(300)},
        {"NUL and high bytes", std::string("\0\xff\x81\x40", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string form, back;
        ASSERT_EQ(EncipherText(&form, c.text, "secret", kSmall), CipherResult::kOk);
        const std::vector<std::string> lines = Lines(form);
        // The least a form can have is two header lines, two rulers and one line of digits. This
        // must stop the test, because the checks below index into the lines.
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[0], "Zuka encrypted text ver 2.0");
        EXPECT_EQ(lines[1], "text length = " + std::to_string(c.text.size()));
        EXPECT_EQ(lines[2], std::string(72, '-'));
        EXPECT_EQ(lines.back(), std::string(72, '-'));
        std::size_t digits = 0;
        for (std::size_t i = 3; i + 1 < lines.size(); ++i) {
            EXPECT_LE(lines[i].size(), 72u);
            // Every digit line but the last must be full; the last may be shorter.
            if (i + 2 < lines.size()) EXPECT_EQ(lines[i].size(), 72u);
            digits += lines[i].size();
        }
        // 89 is what the body adds to the text: 1 + 8 + 8 + 16 + 24 before it, a tag of 16 and a
        // hash of 16 after it. The sum is rounded up to even, so an empty text gives 90 bytes and
        // 90 / 2 * 3 = 135 digits.
        const std::size_t body = (c.text.size() + 89 + 1) / 2 * 2;
        EXPECT_EQ(digits, body / 2 * 3);
        // The form's own line ends are LF alone, even when the text inside has CR or CR LF.
        EXPECT_EQ(form.find('\r'), std::string::npos);
        ASSERT_EQ(DecipherText(&back, form, "secret"), CipherResult::kOk);
        EXPECT_EQ(back, c.text);
        // Two forms of one text differ: the salt and nonce are new each time.
        std::string again;
        ASSERT_EQ(EncipherText(&again, c.text, "secret", kSmall), CipherResult::kOk);
        EXPECT_NE(again, form);
    }
}

TEST(CipherForm, RewrappedAndCrLfFormsDecode) {
    const std::string text = JapaneseText(500);
    std::string form, back;
    ASSERT_EQ(EncipherText(&form, text, "password", kSmall), CipherResult::kOk);
    std::string crlf;
    for (char c : form) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ASSERT_EQ(DecipherText(&back, crlf, "password"), CipherResult::kOk);
    EXPECT_EQ(back, text);
    // The body re-wrapped at 50 digits with a blank here and there, as an editor or mail may do.
    const std::vector<std::string> lines = Lines(form);
    std::string digits;
    for (std::size_t i = 3; i + 1 < lines.size(); ++i) digits += lines[i];
    std::string rewrapped = lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n";
    // 50 is not a multiple of 3, so the line breaks fall inside groups of digits. The reader has
    // to carry a started group over the line end and over the blank.
    for (std::size_t i = 0; i < digits.size(); i += 50) rewrapped += " " + digits.substr(i, 50) + "\n";
    rewrapped += lines.back() + "\n";
    ASSERT_EQ(DecipherText(&back, rewrapped, "password"), CipherResult::kOk);
    EXPECT_EQ(back, text);
}

TEST(CipherForm, EachFailureHasItsResult) {
    const std::string text = "the plain text\n";
    std::string form, back;
    ASSERT_EQ(EncipherText(&form, text, "password", kSmall), CipherResult::kOk);
    auto with = [&](std::size_t at, char c) {
        std::string changed = form;
        changed[at] = c;
        return changed;
    };
    // The first digit of the body: one past the third '\n', which ends the opening ruler.
    const std::size_t bodyAt = form.find('\n', form.find('\n', form.find('\n') + 1) + 1) + 1;
    // 30 digits are 15 bytes, so this body ends within the memlimit, before any salt, although
    // both rulers are in place.
    std::string cut = form.substr(0, bodyAt + 30) + "\n" + std::string(72, '-') + "\n";
    std::string longer = form;
    // The text is 15 bytes long, so changing it means changing this search and the "huge length"
    // case too. A length of 16 would need a body of 106 bytes where the form has 104.
    longer.replace(longer.find("= 15"), 4, "= 16");
    std::string v1 = form;
    v1.replace(v1.find("2.0"), 3, "1.0");
    std::vector<unsigned char> body = BodyOf(form);
    std::vector<unsigned char> huge = body;
    for (int i = 0; i < 8; ++i) huge[9 + i] = 0xff;  // memlimit far beyond what is accepted
    std::vector<unsigned char> tinyOps = body;
    // An opslimit of 0 is below the least libsodium takes. It sits at bytes 1 to 8, between the
    // leading byte and the memlimit.
    for (int i = 0; i < 8; ++i) tinyOps[1 + i] = 0;
    // Picks a digit sure to differ from the one there, since the salt makes each form different.
    // Digit 40 belongs to bytes 26 and 27, which are part of the salt.
    const char flipped = form[bodyAt + 40] == 'A' ? 'B' : 'A';
    struct Case {
        const char* what;
        std::string form;
        std::string password;
        CipherResult expected;
    };
    // A changed digit must count as damage and not as a wrong password, which is what the hash
    // makes possible. Where the limits are changed, the hash is renewed, so the refusal comes from
    // the limits themselves; the last case shows that Reform alone does not spoil a form. The 73
    // characters cut for the missing ruler are its 72 dashes and the '\n'.
    const Case cases[] = {
        {"wrong password", form, "passw0rd", CipherResult::kWrongPassword},
        {"empty password", form, "", CipherResult::kWrongPassword},
        {"changed digit", with(bodyAt + 40, flipped), "password", CipherResult::kDamaged},
        {"cut body", cut, "password", CipherResult::kDamaged},
        {"no closing ruler", form.substr(0, form.size() - 73), "password", CipherResult::kDamaged},
        {"changed length", longer, "password", CipherResult::kDamaged},
        {"huge length", std::string(form).replace(form.find("= 15"), 4, "= 99999999999999999"), "password",
         CipherResult::kDamaged},
        {"ver 1.0", v1, "password", CipherResult::kNotEnciphered},
        {"no header", "plain text\n", "password", CipherResult::kNotEnciphered},
        {"huge memlimit", Reform(form, huge, text.size()), "password", CipherResult::kDamaged},
        {"opslimit below the least", Reform(form, tinyOps, text.size()), "password", CipherResult::kDamaged},
        {"renewed hash, same limits", Reform(form, body, text.size()), "password", CipherResult::kOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts with something in the output, so that the check below proves a failure clears it
        // and leaves no old or partial text.
        back = "left over";
        EXPECT_EQ(DecipherText(&back, c.form, c.password), c.expected);
        if (c.expected != CipherResult::kOk) EXPECT_TRUE(back.empty());
    }
}

// A form the whole-text writer of an earlier build wrote (least key cost): it still reads.
TEST(CipherForm, AFormAnEarlierBuildWroteStillDeciphers) {
    const std::string form =
        "Zuka encrypted text ver 2.0\n"
        "text length = 164\n"
        "------------------------------------------------------------------------\n"
        "AEBAAAAAAAAAAAACAAAAAAAAABGIrmCfRMx7Df4L6kCumAayCIWEMcIM7HGkCOeP8iGQ4AgN\n"
        "NlaL0AA8vMK8L5gDkqItwHisDoWG1HHxKAFDJjbA+kCuoCbcGYRC2jPJANRaDAsKq9IvEMkd\n"
        "KNgA3oA55I32JX3HzzBJiEPaNKTADfL9QL9SEq3F42C3yCWTNTJLJjEAMJLwLCbCn8CuRFTy\n"
        "Gk/JIqPaeIEIJeJD7fPEmNXeJTUH1CD/vCu8NAUMCYCYcKB1H6kD13H2NC50OJpIrOBfWMe6\n"
        "HW/PWlHa3DZGDsBEVjKWfC3XNBdFU6DoELcEKNiARNAiFKT5PHvGWPHH5BBHHJ7C0dANhNdV\n"
        "BmgKilIf6M5VD/NCCLMcA\n"
        "------------------------------------------------------------------------\n";
    // The text has to come to exactly the 164 bytes the form's header names: 53 up to "third",
    // then three times 37. The bytes are written out in Shift-JIS, so this test does not depend on
    // iconv.
    std::string text = "Old form fixture\r\n\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67"  // 日本語のテキスト
                       "\r\nsecond line\nthird";
    for (int i = 0; i < 3; ++i) text += " 0123456789abcdefghijklmnopqrstuvwxyz";
    std::string back;
    ASSERT_EQ(DecipherText(&back, form, "old-form-password"), CipherResult::kOk);
    EXPECT_EQ(back, text);
    EXPECT_EQ(DecipherText(&back, form, "old-form-passw0rd"), CipherResult::kWrongPassword);
}

// A text of several megabytes handed over in pieces of every awkward size (one byte, a block less one,
// more than the cipher's piece) gives the envelope the one-shot cipher reads: libsodium's
// XChaCha20-Poly1305 of the whole body deciphers it, and the form is the one its body and a hash made
// over the whole would write. Read back in pieces just as awkward, it gives the text again.
TEST(CipherForm, PiecesMakeAndReadTheWholeTextEnvelope) {
    // The tail puts a NUL, a high byte and a lone CR at the very end, where a last short piece is
    // handled.
    const std::string text = JapaneseText(3 * 1024 * 1024 + 77, "\r\n") + std::string("\0\xff\r", 3);
    // 63, 64 and 65 lie around the cipher's block of 64 bytes. The list is used round and round
    // until the text is used up, and the last piece is cut to what is left.
    const std::size_t sizes[] = {1, 63, 64, 65, 4095, 70001, 1, 131072, 7};
    // Makes a source that feeds a sink piece by piece. It holds a view and not a copy, so the text
    // handed in must outlive the call that reads from it.
    auto inPieces = [&](std::string_view whole) {
        return [whole, &sizes](const CipherSink& take) {
            std::size_t at = 0;
            for (std::size_t i = 0; at < whole.size(); ++i) {
                const std::size_t n = std::min(sizes[i % std::size(sizes)], whole.size() - at);
                take(whole.substr(at, n));
                // An empty piece after each real one must change nothing: neither end the text nor
                // disturb the bytes held over between pieces.
                take({});
                at += n;
            }
        };
    };
    std::string form;
    // The sink gets each line without its line end, so the '\n' is put back here to build the form
    // DecipherText would take.
    ASSERT_EQ(EncipherPieces(inPieces(text), text.size(), "password", kSmall,
                             [&](std::string_view line) {
                                 form.append(line);
                                 form.push_back('\n');
                             }),
              CipherResult::kOk);

    std::vector<unsigned char> body = BodyOf(form);
    ASSERT_EQ(body.size(), (text.size() + 89 + 1) / 2 * 2);
    // The body is unchanged, so Reform works out the hash in one go over the whole and must arrive
    // at the same form, digit for digit.
    EXPECT_EQ(Reform(form, body, text.size()), form) << "the hash or the digit lines differ";
    unsigned char key[32];
    // 8 is the length of "password", and the salt starts at byte 17, after the leading byte and
    // the two limits.
    ASSERT_EQ(crypto_pwhash(key, sizeof key, "password", 8, &body[17], kSmall.opsLimit, kSmall.memLimit,
                            crypto_pwhash_ALG_ARGON2ID13),
              0);
    const std::vector<std::string> lines = Lines(form);
    // The cipher also authenticates what stands before the nonce: both header lines with their
    // '\n' and the first 33 bytes of the body, which are the leading byte, the limits and the
    // salt. If any of these differed from what the writer used, the decryption below would fail.
    std::string additional = lines[0] + "\n" + lines[1] + "\n";
    additional.append(reinterpret_cast<const char*>(body.data()), 33);
    std::string plain(text.size(), '\0');
    unsigned long long plainLength = 0;
    // The nonce is at byte 33 and the enciphered text at 57. The length includes the 16-byte tag
    // behind the text but not the hash.
    ASSERT_EQ(crypto_aead_xchacha20poly1305_ietf_decrypt(
                  reinterpret_cast<unsigned char*>(plain.data()), &plainLength, nullptr, &body[57], text.size() + 16,
                  reinterpret_cast<const unsigned char*>(additional.data()), additional.size(), &body[33], key),
              0);
    // Compared as a bool, so a mismatch does not print two texts of three megabytes.
    EXPECT_TRUE(plain == text);

    std::string back;
    std::size_t pieces = 0;
    ASSERT_EQ(DecipherPieces(inPieces(form), "password",
                             [&](std::string_view piece) {
                                 back.append(piece);
                                 ++pieces;
                             }),
              CipherResult::kOk);
    EXPECT_TRUE(back == text);
    EXPECT_GT(pieces, 10u) << "the text came whole, not in pieces";
    // A source that hands over other than the length it promised makes no form.
    EXPECT_EQ(EncipherPieces(inPieces(text), text.size() + 1, "password", kSmall, [](std::string_view) {}),
              CipherResult::kDamaged);
}

// ---- Whole-text conversions and counts -------------------------------------------------------------

class DocCommandsTest : public DocTest {
protected:
    // Opens a real file holding these bytes. A failed open is recorded but does not stop the test,
    // and the document is returned all the same. The path is set by a separate call; checks such
    // as IsHtmlDocument go by that path.
    std::unique_ptr<CZukaDoc> OpenText(const std::string& name, const std::string& bytes) {
        auto doc = NewDoc();
        const std::string path = Write(name, bytes);
        EXPECT_TRUE(doc->OnOpenDocument(path.c_str()));
        doc->SetPathName(path.c_str(), false);
        return doc;
    }
    // Works on the undo buffer and the lines directly, not through the document's undo command, so
    // that command's own conditions play no part. The caret, selection and flags it reports are
    // dropped.
    static bool Undo(CZukaDoc& doc) {
        if (!doc.m_undo.CanUndo()) return false;
        TextPos caret, a, b;
        std::uint32_t full = 0, self = 0;
        doc.m_undo.Undo(&doc.m_lines, &caret, &a, &b, &full, &self);
        return true;
    }
    // The counterpart of Undo, with one more output for the kind of step, which is dropped as
    // well.
    static bool Redo(CZukaDoc& doc) {
        if (!doc.m_undo.CanRedo()) return false;
        TextPos caret, a, b;
        std::uint32_t full = 0, self = 0, kind = 0;
        doc.m_undo.Redo(&doc.m_lines, &caret, &a, &b, &full, &self, &kind);
        return true;
    }
};

TEST_F(DocCommandsTest, WholeTextConversionUndoGivesTheOriginalBytes) {
    const std::string kanji = IconvFromUtf8("漢字かな", "CP932");
    struct Case {
        const char* what;
        std::uint32_t code;
        std::string text;
    };
    // Several texts hold bytes that do not belong to the code they are converted from. Converting
    // back cannot be relied on to restore such bytes, so undo has to bring back the old text
    // itself.
    const Case cases[] = {
        {"SJIS to JIS", 18, kanji + "\r\nabc\r\n"},
        {"SJIS to JIS, half-width kana", 18, "\xb6\xc5 " + kanji + "\r\n"},
        {"SJIS to EUC, NEC row", 20, "\x87\x40\xfa\x40" + kanji + "\r\n"},
        {"SJIS to EUC, invalid pair", 20, "\x85\x40x\r\n"},
        {"JIS to SJIS, bytes not of JIS", 19, "\x1b$B$\"\x1b(B\x82\xa0\r\n"},
        {"EUC to SJIS, bytes not of EUC", 21, "\xa4\xa2\x82\xa0\x8e\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = OpenText("conv.txt", "x\r\n");
        // The bytes are put straight into the line and not into the file, so that reading and
        // recognising a code cannot alter them before the conversion.
        ASSERT_TRUE(doc->m_lines.SetLineText(0, c.text));
        ASSERT_TRUE(doc->ConvertWholeText(c.code));
        const std::string converted = Text(doc->m_lines);
        std::string expected = c.text;
        // The expected text comes from the string conversions run once over the whole text. The
        // test thus checks that the command agrees with them, not that they are right.
        switch (c.code) {
        case 18: SjisToJis(expected); break;
        case 19: JisToSjis(expected); break;
        case 20: SjisToEuc(expected); break;
        case 21: EucToSjis(expected); break;
        }
        EXPECT_EQ(converted, expected);
        EXPECT_TRUE(doc->IsModified());
        ASSERT_TRUE(Undo(*doc));
        EXPECT_EQ(Text(doc->m_lines), c.text);
        ASSERT_TRUE(Redo(*doc));
        EXPECT_EQ(Text(doc->m_lines), converted);
        doc->SetModifiedFlag(FALSE);
    }
}

TEST_F(DocCommandsTest, WholeTextConversionIsRefusedWhileNotEditable) {
    auto doc = OpenText("ro.txt", "abc\r\n");
    // Write-protected with the option that forbids editing such documents, and in browse mode.
    options.editOptions |= kEditOptionReadOnlyNoEdit;
    doc->m_file.m_protect |= kProtectNotWritable;
    EXPECT_FALSE(doc->ConvertWholeText(18));
    options.editOptions &= ~kEditOptionReadOnlyNoEdit;
    ZukaApp().state |= kAppStateBrowse;
    EXPECT_FALSE(doc->CanConvertWholeText());
    EXPECT_FALSE(doc->ConvertWholeText(18));
    ZukaApp().state &= ~kAppStateBrowse;
    // With browse mode and the protection both cleared, the next refusal can come only from the
    // document still being read.
    doc->m_file.m_protect = 0;
    doc->m_delayState.store(kDelayReading);
    EXPECT_FALSE(doc->ConvertWholeText(20));
    doc->m_delayState.store(kDelayNone);
    // None of the refused conversions may leave an undo step behind.
    EXPECT_FALSE(doc->CanUndoCommand());
}

TEST_F(DocCommandsTest, CountsAndHtml) {
    const std::string text = IconvFromUtf8("あいう", "CP932") + "ab\r\n\xb6x\r\n";
    auto doc = OpenText("count.htm", text);
    // The empty line after the last CR LF counts as a line.
    EXPECT_EQ(doc->GetLineCount(), 3);
    // A two-byte character counts as one, as does a half-width kana, and line ends do not count:
    // three kana and "ab" make 5, the kana and "x" make 2. In bytes the same text is 10 + 4 = 14.
    EXPECT_EQ(doc->GetCharCount(), 5 + 2);
    EXPECT_EQ(doc->GetByteCount(), text.size());
    EXPECT_TRUE(doc->IsHtmlDocument());
    // The extension is compared without regard to case. These files do not exist; only the name is
    // looked at.
    for (const char* name : {"a.HTML", "b.xml", "c.shtml", "d.wrl", "e.sht"}) {
        doc->SetPathName(dir.file(name).c_str(), false);
        EXPECT_TRUE(doc->IsHtmlDocument()) << name;
    }
    doc->SetPathName(dir.file("f.txt").c_str(), false);
    EXPECT_FALSE(doc->IsHtmlDocument());
}

// ---- Reload ------------------------------------------------------------------------------------------

TEST_F(DocCommandsTest, ReloadInEachCodeOfFilesIconvWrote) {
    // The kana here must stay full-width: ISO-2022-JP has no half-width kana, and iconv would fail
    // on them in that case.
    const std::string utf8 = "日本語のテキスト\nかなカナ abc\n";
    const std::string sjis = IconvFromUtf8(utf8, "CP932");
    struct Case {
        BYTE code;
        const char* iconvCode;
    };
    for (const Case& c : {Case{0, "CP932"}, Case{1, "EUC-JP"}, Case{2, "ISO-2022-JP"}, Case{4, "UTF-16LE"},
                          Case{5, "UTF-8"}, Case{kCharCodeNone, "EUC-JP"}}) {
        SCOPED_TRACE(c.iconvCode);
        auto doc = OpenText("reload.txt", "x\n");
        // Replaces the file behind the open document's back, so the new text can only come from
        // reading the disk again.
        Write("reload.txt", IconvFromUtf8(utf8, c.iconvCode));
        ASSERT_TRUE(doc->ReloadWithCode(c.code));
        // Whatever the file's code, the document holds its text as Shift-JIS.
        EXPECT_EQ(Text(doc->m_lines), sjis);
        // With kCharCodeNone the code is left to recognition. The text above shows that it worked,
        // so the code itself is not compared.
        if (c.code != kCharCodeNone) EXPECT_EQ(doc->m_file.m_charCode, c.code);
        // The forced code belongs to the application and not to the document, so a value left
        // behind would outlast this reload.
        EXPECT_EQ(ZukaApp().forcedCharCode, kCharCodeNone);
    }
}

TEST_F(DocCommandsTest, ReloadKeepsTheDocumentWhenTheFileVanished) {
    auto doc = OpenText("gone.txt", "old\n");
    doc->m_lines.SetLineText(0, "edited\n");
    doc->SetModifiedFlag(TRUE);
    // The question is answered with yes, so the refusal below is due to the missing file and not
    // to the user.
    services.answers = {IDYES};
    ASSERT_EQ(unlink(dir.file("gone.txt").c_str()), 0);
    EXPECT_FALSE(doc->ReloadWithCode(0));
    // A reload must not drop the old lines before it knows the file can be read, or the edits
    // would be lost here.
    EXPECT_EQ(Text(doc->m_lines), "edited\n");
    EXPECT_TRUE(doc->IsModified());
    // Declining the question reads nothing.
    Write("gone.txt", "new\n");
    services.answers = {IDNO};
    EXPECT_FALSE(doc->ReloadWithCode(0));
    EXPECT_EQ(Text(doc->m_lines), "edited\n");
    doc->SetModifiedFlag(FALSE);
    auto unnamed = NewDoc();
    unnamed->OnNewDocument();
    const std::size_t before = services.messages.size();
    EXPECT_FALSE(unnamed->ReloadWithCode(0));
    // A document without a path has nothing to read again; it says so with one message.
    EXPECT_EQ(services.messages.size(), before + 1);
}

// ---- tofa ------------------------------------------------------------------------------------------

TEST_F(DocCommandsTest, TofaGetsOneArgumentPerPart) {
    // The hive must be the test's own (ctest gives each program its configuration folder).
    if (!std::getenv("ZUKA_HOME")) GTEST_SKIP() << "ZUKA_HOME is not set";
    // The program writes its arguments, one a line, then renames the file into place.
    const std::string out = dir.file("args.out");
    const std::string program = Write("tofa.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                                     out + ".tmp'\nmv '" + out + ".tmp' '" + out + "'\n");
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\ZukaWorks\\tofa\\Data", &key), ERROR_SUCCESS);
    // The size of a REG_SZ value includes the closing NUL, hence the + 1.
    ASSERT_EQ(RegSetValueEx(key, "tofaBinary", 0, REG_SZ, reinterpret_cast<const BYTE*>(program.c_str()),
                            static_cast<DWORD>(program.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // Blanks, quotes, a leading dash and shell characters: each name would come out split or
    // changed if the command went through a shell or were joined into one line.
    for (const char* name : {"-b \"quoted\" name.txt", "-leading.txt", "a;b $(x).txt"}) {
        SCOPED_TRACE(name);
        // Without this the wait below would end at once on the file the previous name left.
        unlink(out.c_str());
        auto doc = OpenText(name, "x\n");
        ASSERT_TRUE(doc->CanBindTofa());
        doc->OnBindTofa();
        // The program runs on its own, so its output is waited for. Because it is renamed into
        // place, the file is complete as soon as it exists. After 20 seconds the comparison below
        // fails instead of the test hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (access(out.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The name follows its folder, so even "-leading.txt" does not reach the program as an
        // option.
        EXPECT_EQ(zk::oracle::readFile(out), "-b\n" + dir.file(name) + "\n");
    }
    auto unnamed = NewDoc();
    unnamed->OnNewDocument();
    EXPECT_FALSE(unnamed->CanBindTofa());
}

// ---- Save As and the browser -------------------------------------------------------------------------

namespace {

// The shell's side as far as Save As asks it: which document has a path open.
class OpenDocumentServices : public ScriptedServices {
public:
    CZukaDoc* FindOpenDocument(const std::string& path) override { return path == openPath ? openDoc : nullptr; }
    std::string openPath;
    CZukaDoc* openDoc = nullptr;
};

class SaveAsTest : public DocCommandsTest {
protected:
    // The base fixture is built first, so this puts the shell in place of the services it set up.
    // Tests of this class must script and inspect `shell`; `services` no longer gets the
    // questions.
    SaveAsTest() { ZukaApp().services = &shell; }
    OpenDocumentServices shell;
};

}  // namespace

TEST_F(SaveAsTest, ChosenCodesGiveIconvsBytes) {
    const std::string utf8 = "日本語のテキスト\nかなカナ abc\n";
    struct Case {
        BYTE code;
        BYTE lineEnd;
        BYTE bom;
        std::string expected;
    };
    const Case cases[] = {
        {kCharCodeEuc, kNewlineLf, 0, IconvFromUtf8(utf8, "EUC-JP")},
        {kCharCodeUtf8, kNewlineLf, 1, "\xef\xbb\xbf" + utf8},
        {kCharCodeJis, kNewlineLf, 0, IconvFromUtf8(utf8, "ISO-2022-JP")},
    };
    for (const Case& c : cases) {
        auto doc = OpenText("in.txt", IconvFromUtf8(utf8, "CP932"));
        // Marks the document read-only so that the check after saving can show that Save As to a
        // new file lifts it.
        doc->m_file.m_protect |= kProtectReadOnlyRequest;
        shell.dialogResult = SaveDialogResult::Chosen;
        shell.dialogAnswer.fileName = dir.file("out.txt");
        shell.dialogAnswer.charCode = c.code;
        shell.dialogAnswer.lineEnd = c.lineEnd;
        shell.dialogAnswer.bom = c.bom;
        ASSERT_TRUE(doc->OnFileSaveAs());
        EXPECT_EQ(zk::oracle::readFile(dir.file("out.txt")), c.expected) << int(c.code);
        EXPECT_EQ(doc->GetPathName(), dir.file("out.txt"));
        EXPECT_EQ(doc->m_file.m_protect & (kProtectReadOnlyRequest | kProtectNotWritable), 0);
        ASSERT_FALSE(shell.dialogs.empty());
        // The last recorded dialog holds what the document offered, not the answer scripted above,
        // so the BOM chosen for UTF-8 does not show here.
        EXPECT_EQ(shell.dialogs.back().bom, 0) << "the dialog starts without a byte-order mark";
    }
}

TEST_F(SaveAsTest, AnotherOpenDocumentsPathIsAskedAbout) {
    auto doc = OpenText("mine.txt", "text\r\n");
    auto other = OpenText("theirs.txt", "other\r\n");
    // From here on the shell reports the other document for this path, which is what makes Save As
    // ask before writing.
    shell.openPath = dir.file("theirs.txt");
    shell.openDoc = other.get();
    shell.dialogResult = SaveDialogResult::Chosen;
    shell.dialogAnswer.fileName = dir.file("theirs.txt");
    // No: the dialog comes again (and is cancelled the second time by an empty choice).
    shell.answers = {IDNO, IDCANCEL};
    // The scripted dialog goes on choosing the same path, so the question comes twice: IDNO brings
    // the dialog back, and IDCANCEL ends the command.
    EXPECT_FALSE(doc->OnFileSaveAs());
    EXPECT_EQ(shell.dialogs.size(), 2u);
    // The second dialog starts with the name just turned down, not with the document's own.
    EXPECT_EQ(shell.dialogs[1].fileName, dir.file("theirs.txt"));
    EXPECT_EQ(zk::oracle::readFile(dir.file("theirs.txt")), "other\r\n");
    EXPECT_EQ(doc->GetPathName(), dir.file("mine.txt"));
    // Yes: saved there.
    shell.answers = {IDYES};
    EXPECT_TRUE(doc->OnFileSaveAs());
    EXPECT_EQ(zk::oracle::readFile(dir.file("theirs.txt")), "text\r\n");
    // One question for each of IDNO, IDCANCEL and IDYES.
    EXPECT_EQ(shell.messages.size(), 3u);
}

TEST_F(SaveAsTest, TheOutputDocumentWritesACopy) {
    auto doc = OpenText("output.txt", "log\r\n");
    doc->m_file.m_protect |= kProtectSpecial;
    shell.dialogResult = SaveDialogResult::Chosen;
    shell.dialogAnswer.fileName = dir.file("copy.txt");
    shell.dialogAnswer.charCode = kCharCodeSjis;
    shell.dialogAnswer.lineEnd = kNewlineCrLf;
    ASSERT_TRUE(doc->OnFileSaveAs());
    EXPECT_EQ(zk::oracle::readFile(dir.file("copy.txt")), "log\r\n");
    // A document marked kProtectSpecial keeps its own path after Save As, where an ordinary one
    // takes over the new path.
    EXPECT_EQ(doc->GetPathName(), dir.file("output.txt"));
}

TEST_F(DocCommandsTest, BrowserGetsThePathAsOneArgument) {
    // A stand-in opener first on PATH writes its arguments, one a line.
    const std::string bin = dir.file("bin");
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    const std::string out = dir.file("opened.out");
    const std::string opener = Write("bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                                         out + ".tmp'\nmv '" + out + ".tmp' '" + out + "'\n");
    ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
    // Copied into a string before setenv, because the pointer getenv returns may no longer be
    // valid after the variable changes.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    for (const char* name : {"-x \"q\" page.html", "a b.htm"}) {
        SCOPED_TRACE(name);
        // As with tofa, the old output has to go first, or the wait would end on it.
        unlink(out.c_str());
        auto doc = OpenText(name, "<p>\r\n");
        doc->OnShowInBrowser();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (access(out.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(zk::oracle::readFile(out), dir.file(name) + "\n");
    }
    // PATH belongs to the whole process, so it must be put back for the tests that follow. An
    // ASSERT inside the loop would leave the function before this line.
    setenv("PATH", oldPath.c_str(), 1);
    auto text = OpenText("plain.txt", "x\r\n");
    const std::size_t before = services.messages.size();
    // The name is not one of an HTML document, so the command answers with a message.
    text->OnShowInBrowser();
    ASSERT_EQ(services.messages.size(), before + 1);
    EXPECT_TRUE(services.messages.back().find("ON") != std::string::npos) << "the not-an-HTML-document message";
}
