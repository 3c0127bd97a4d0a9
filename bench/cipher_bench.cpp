// Enciphering and deciphering a whole 64 MiB document through the view's commands 33214 and 33215 (the
// password dialog answered as it opens) against `openssl enc -chacha20 -pbkdf2` piped to `base64` on
// the same bytes, and back. The key is made at the least cost on zuka's side, so that both times are
// those of the text; the key's own time and memory at the cost written into new forms are reported apart.
// Both sides are timed alike, the best of three runs each way, the peer's run right before zuka's: zuka
// enciphers and deciphers the document three times over, each undo step kept, so that no run reuses
// memory an earlier one freed.
// Peak memory: the command's peak resident size above what the process held before it, against the
// text's size; the largest of the three runs.
//   zuka_cipher_bench CORPUS
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include "bench_util.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/window/ui_internal.h"
#include "platform/ui/window/winapp.h"
#include "platform/ui/window/wnd.h"
#include "view_bench.h"
#include "zuka/document/cipher.h"
#include "zuka/document/doc.h"
#include "zuka/view/commands/doc_commands_crypt.h"
#include "zuka/view/view.h"

namespace {

constexpr std::size_t kTextBytes = std::size_t{64} << 20;
constexpr char kPassword[] = "bench-password";

long StatusKiB(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kib = 0;
    const std::size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0) kib = std::strtol(line + n, nullptr, 10);
    std::fclose(f);
    return kib;
}

// The peak resident size starts again from the present one.
void ResetPeak() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

CCryptPasswordDlg* RunningPasswordDialog() {
    auto* widget = dynamic_cast<ui_internal::WndWidget*>(QApplication::activeModalWidget());
    return widget ? dynamic_cast<CCryptPasswordDlg*>(widget->m_wnd) : nullptr;
}

// Types the password into the next password dialog and presses OK.
void AnswerPassword() {
    QTimer::singleShot(0, [] {
        CCryptPasswordDlg* dlg = RunningPasswordDialog();
        if (!dlg) return;
        dlg->SetDlgItemText(kCryptPasswordEdit, kPassword);
        if (dlg->GetDlgItem(kCryptConfirmEdit)->IsWindowEnabled()) dlg->SetDlgItemText(kCryptConfirmEdit, kPassword);
        static_cast<QAbstractButton*>(dlg->GetDlgItem(IDOK)->GetInputWidget())->click();
    });
}

std::string DocumentText(CZukaView* view) {
    const CLineList& lines = view->GetDocument()->m_lines;
    std::string out;
    for (int i = 0; i < lines.GetLineCount(); ++i) out += lines.GetLineText(i);
    return out;
}

struct Figures {
    double seconds = 0;
    double peakMiB = 0;  // above the resident size before the command
};

template <typename Command>
Figures Measure(Command command) {
    bench::PumpViews();
    const long before = StatusKiB("VmRSS:");
    ResetPeak();
    AnswerPassword();
    const auto start = std::chrono::steady_clock::now();
    command();
    Figures f;
    f.seconds = bench::Seconds(start);
    f.peakMiB = (StatusKiB("VmHWM:") - before) / 1024.0;
    return f;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zuka_cipher_bench CORPUS\n");
        return 2;
    }
    AfxInitUi(argc, argv);
    if (sodium_init() < 0) return 1;
    const std::string dir = "/tmp/zuka-cipher-bench-" + std::to_string(getpid());
    const std::string plainPath = dir + "/plain.txt", peerForm = dir + "/peer.b64", peerBack = dir + "/peer.back";
    std::string text;
    {
        // The corpus' first 64 MiB, cut after a line end.
        text = bench::ReadFile(argv[1]);
        if (text.size() < kTextBytes) {
            std::fprintf(stderr, "zuka_cipher_bench: the corpus must hold 64 MiB\n");
            return 1;
        }
        text.resize(kTextBytes);
        text.resize(text.rfind('\n') + 1);
    }
    const double textMiB = static_cast<double>(text.size()) / (1 << 20);
    if (std::system(("mkdir -p " + dir).c_str()) != 0 || !WriteFile(plainPath, text)) return 1;

    // The peer's commands: the key from PBKDF2's default 10,000 rounds is a few milliseconds of them.
    const std::string pass = std::string("pass:") + kPassword;
    const std::vector<std::string> peerEncipherCommand = {
        "sh", "-c", "openssl enc -chacha20 -pbkdf2 -pass " + pass + " -in " + plainPath + " | base64 -w 72 > " + peerForm};
    const std::vector<std::string> peerDecipherCommand = {
        "sh", "-c", "base64 -d " + peerForm + " | openssl enc -d -chacha20 -pbkdf2 -pass " + pass + " > " + peerBack};
    int status = 0;

    CWinApp app;
    bench::ViewWorld world;
    if (!world.PlainType("Plain") || !world.Start(app)) {
        std::fprintf(stderr, "zuka_cipher_bench: no main frame\n");
        return 1;
    }
    bench::ViewWorld::OpenAs as;
    as.wholeRead = true;
    CZukaView* view = world.Open(plainPath.c_str(), as);
    if (!view || DocumentText(view) != text) {
        std::fprintf(stderr, "zuka_cipher_bench: the text did not load as it is\n");
        return 1;
    }
    const CipherLimits least{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
    SetCipherLimitsForTesting(&least);
    constexpr int kRuns = 3;
    Figures encipher, decipher;
    bench::RunResult peerEncipher, peerDecipher;
    // Each run times the peer right before zuka, each way, so that both meet the machine's load alike.
    for (int run = 0; run < kRuns; ++run) {
        const bench::RunResult pe = bench::Run(peerEncipherCommand);
        const Figures e = Measure([&] { view->OnEncryptText(); });
        if (DocumentText(view).rfind("Zuka encrypted text ver ", 0) != 0) {
            std::fprintf(stderr, "zuka_cipher_bench: the text was not enciphered\n");
            status = 1;
        }
        const bench::RunResult pd = bench::Run(peerDecipherCommand);
        if (pe.status != 0 || pd.status != 0 || bench::ReadFile(peerBack.c_str()) != text) {
            std::fprintf(stderr, "zuka_cipher_bench: openssl and base64 did not round-trip the text\n");
            status = 1;
        }
        for (auto [best, r] : {std::pair{&peerEncipher, pe}, std::pair{&peerDecipher, pd}})
            if (run == 0 || r.seconds < best->seconds) *best = r;
        const Figures d = Measure([&] { view->OnDecryptText(); });
        if (DocumentText(view) != text) {
            std::fprintf(stderr, "zuka_cipher_bench: deciphering did not give the text back\n");
            status = 1;
        }
        std::printf("%-34s encipher %.3f s (openssl %.3f s), decipher %.3f s (openssl %.3f s)\n",
                    ("run " + std::to_string(run + 1)).c_str(), e.seconds, pe.seconds, d.seconds, pd.seconds);
        for (auto [best, f] : {std::pair{&encipher, e}, std::pair{&decipher, d}}) {
            best->seconds = run == 0 ? f.seconds : std::min(best->seconds, f.seconds);
            best->peakMiB = std::max(best->peakMiB, f.peakMiB);
        }
    }
    SetCipherLimitsForTesting(nullptr);

    // The key at the cost new forms are written with, by itself.
    const CipherLimits written = GetCipherLimits();
    unsigned char key[32], salt[crypto_pwhash_SALTBYTES] = {};
    ResetPeak();
    const long beforeKey = StatusKiB("VmRSS:");
    const auto keyStart = std::chrono::steady_clock::now();
    const int keyMade = crypto_pwhash(key, sizeof key, kPassword, std::strlen(kPassword), salt, written.opsLimit,
                                      static_cast<std::size_t>(written.memLimit), crypto_pwhash_ALG_ARGON2ID13);
    const double keySeconds = bench::Seconds(keyStart);
    const double keyMiB = (StatusKiB("VmHWM:") - beforeKey) / 1024.0;

    std::printf("text %.1f MiB; zuka's key at the least cost, the peer's from PBKDF2 (10,000 rounds); best of %d runs\n",
                textMiB, kRuns);
    bench::PrintRatio("encipher 64 MiB", encipher.seconds, peerEncipher.seconds, "openssl", "s");
    bench::PrintRatio("decipher 64 MiB", decipher.seconds, peerDecipher.seconds, "openssl", "s");
    std::printf("%-34s (target at most 2.00)\n", "");
    std::printf("%-34s encipher %.2f, decipher %.2f times the text (target at most 3.00)\n", "zuka peak memory / text",
                encipher.peakMiB / textMiB, decipher.peakMiB / textMiB);
    std::printf("%-34s %.3f s, %.1f MiB peak%s (apart: the same for every text)\n", "key at the written cost", keySeconds,
                keyMiB, keyMade == 0 ? "" : " (refused)");

    world.Stop(app);
    std::system(("rm -rf " + dir).c_str());
    return status;
}
