// Vim as the judge of the vi commands both editors have (vim_oracle.h): the script Vim runs over a text
// and the buffer, cursor and registers read back from it.
#include "zuka/vi/tests/vim_oracle.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "zuka/app/tests/app_harness.h"

namespace vioracle {

namespace {

// Vim's double-quoted string of the keys.
std::string VimString(const std::string& keys) {
    // Builds the body of the string byte by byte, so keys that would end the string or a script
    // line arrive in Vim as escapes.
    std::string out = "\"";
    for (const char ch : keys) {
        // Where char is signed, byte 0x82 would be negative and print as ffffff82; unsigned, it
        // becomes \x82.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n' || c == '\r')
            out += "\\r";
        else if (c == 27)
            out += "\\e";
        else if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            // Always two digits, since Vim reads up to two after \x: a one-digit form would
            // swallow a following key such as "a".
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else
            out += ch;
    }
    return out + "\"";
}

int HexValue(char c) {
    // Takes lower-case digits only, which is what the script's %02x writes; any other character
    // counts as 0.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

std::string FromHex(const std::string& hex) {
    std::string out;
    // Two digits make one byte, so "0a41" gives a line feed and "A"; an odd last digit is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(HexValue(hex[i]) * 16 + HexValue(hex[i + 1])));
    return out;
}

std::vector<std::string> VimEnvironment() {
    std::vector<std::string> env = apptest::EnvironmentWithout({"VIMINIT", "EXINIT", "VIM", "VIMRUNTIME", "MYVIMRC"});
    return env;
}

}  // namespace

// The exe evaluates the escapes before normal! runs the keys, and the "!" keeps mappings out.
std::string NormalLine(const std::string& keys) { return "exe \"normal! \" . " + VimString(keys); }

bool VimAvailable() {
    const apptest::ProcessResult r =
        apptest::RunProcess({"vim", "-u", "NONE", "-i", "NONE", "-n", "-N", "-es"}, VimEnvironment(), "qa!\n");
    return r.status == 0;
}

VimResult RunVim(const std::string& folder, const std::string& text, int line, int offset,
                 const std::vector<std::string>& commands) {
    VimResult result;
    const std::string in = folder + "/vim-in.txt", out = folder + "/vim-out.txt", state = folder + "/vim-state.txt";
    apptest::WriteFile(in, text);
    // Results of an earlier run in the same folder must go, or a failed run would be read as a
    // success.
    std::remove(out.c_str());
    std::remove(state.c_str());
    std::ostringstream script;
    // Bytes as they are: no conversion, LF line ends, the final line end kept as the file has it.
    script << "set encoding=latin1 fileencodings= fileformats=unix nofixendofline\n"
           << kVimOptions << "\n"
           << "set undolevels=1000\n"
           << "e! " << in << "\n"
           << "call cursor(" << line + 1 << ", " << offset + 1 << ")\n";
    for (const std::string& command : commands) {
        // One normal! per command: keys left incomplete are aborted there instead of taking the
        // next command's keys as their argument.
        script << NormalLine(command) << "\n";
        // Each command is one undo step.
        script << "let &undolevels = &undolevels\n";
    }
    // The state file holds the 0-based cursor, then 27 rows, the unnamed register first. A
    // line-wise "ab" gives "l 61620a"; hex keeps its line feed from splitting the row.
    script << "w! " << out << "\n"
           << "let g:lines = [(line('.') - 1) . ' ' . (col('.') - 1)]\n"
           << "for g:r in ['\"'] + map(range(26), 'nr2char(97 + v:val)')\n"
           << "  let g:hex = join(map(split(getreg(g:r), '\\zs'), 'printf(\"%02x\", char2nr(v:val))'), '')\n"
           << "  call add(g:lines, (getregtype(g:r) ==# 'V' ? 'l' : 'c') . ' ' . g:hex)\n"
           << "endfor\n"
           << "call writefile(g:lines, '" << state << "')\n"
           << "qa!\n";
    const apptest::ProcessResult r = apptest::RunProcess(
        {"vim", "-u", "NONE", "-i", "NONE", "-n", "-N", "-es"}, VimEnvironment(), script.str());
    std::istringstream lines(apptest::ReadFile(state));
    std::string first;
    // The state file, not the exit status, decides whether the run counts.
    if (!std::getline(lines, first)) {
        result.error = "vim wrote no state (status " + std::to_string(r.status) + "): " + r.output;
        return result;
    }
    std::sscanf(first.c_str(), "%d %d", &result.line, &result.offset);
    for (std::size_t i = 0; i < result.registers.size(); ++i) {
        std::string row;
        // An empty register still has its kind and a blank, so two characters are the least a row
        // can have.
        if (!std::getline(lines, row) || row.size() < 2) {
            result.error = "vim's register list is short";
            return result;
        }
        result.lineWise[i] = row[0] == 'l';
        result.registers[i] = FromHex(row.substr(2));
    }
    result.text = apptest::ReadFile(out);
    // Set last, so every early return leaves it false with the error filled in.
    result.ran = true;
    return result;
}

}  // namespace vioracle
