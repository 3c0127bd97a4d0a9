#!/usr/bin/env python3
"""Writes the program's help pages (HTML, UTF-8) from the tables the program is built from.

    gen-help.py SOURCE_ROOT OUTPUT_FOLDER

The pages: index.html, commands.html (the command catalogue by group, each command with its places in
the built-in menus and its default keys), ex.html (the ex commands), set.html (the :set options),
script.html (the script language's objects, functions and methods) and tips.html (the one-point tips).
Only files of the source tree are read.
"""
import html
import os
import re
import sys


# ---- C source ------------------------------------------------------------------------------------

def strip_comments(text):
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == '\\' else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith('//', i):
            j = text.find('\n', i)
            i = n if j < 0 else j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            i = n if j < 0 else j + 2
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def c_string_bytes(literal):
    """The bytes of one C string literal (without its quotes)."""
    out, i, n = bytearray(), 0, len(literal)
    simple = {'n': 10, 't': 9, 'r': 13, '\\': 92, '"': 34, "'": 39, 'a': 7, 'b': 8, 'f': 12, 'v': 11, '?': 63}
    while i < n:
        c = literal[i]
        if c != '\\':
            out += c.encode('latin-1')
            i += 1
            continue
        e = literal[i + 1]
        if e == 'x':
            j = i + 2
            while j < n and literal[j] in '0123456789abcdefABCDEF':
                j += 1
            out.append(int(literal[i + 2:j], 16) & 0xFF)
            i = j
        elif e in '01234567':
            j = i + 1
            while j < n and j < i + 4 and literal[j] in '01234567':
                j += 1
            out.append(int(literal[i + 1:j], 8) & 0xFF)
            i = j
        else:
            out.append(simple.get(e, ord(e)))
            i += 2
    return bytes(out)


def split_fields(row):
    fields, depth, current, i, n = [], 0, [], 0, len(row)
    while i < n:
        c = row[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < n and row[j] != c:
                j += 2 if row[j] == '\\' else 1
            current.append(row[i:j + 1])
            i = j + 1
            continue
        if c in '(<[':
            depth += 1
        elif c in ')>]':
            depth -= 1
        if c == ',' and depth == 0:
            fields.append(''.join(current).strip())
            current = []
        else:
            current.append(c)
        i += 1
    if ''.join(current).strip():
        fields.append(''.join(current).strip())
    return fields


def field_text(field):
    """A field of concatenated string literals as text (the sources' strings are Shift-JIS); None for
    nullptr or anything that is no string."""
    parts = re.findall(r'"((?:[^"\\]|\\.)*)"', field)
    if not parts:
        return None
    return b''.join(c_string_bytes(p) for p in parts).decode('cp932')


def arrays(source):
    """name -> list of rows (each a list of fields) for every brace-initialised array of the source."""
    text = strip_comments(source)
    found = {}
    for m in re.finditer(r'(\w+)\[[^\]]*\]\s*=\s*\{', text):
        depth, i = 1, m.end()
        while depth and i < len(text):
            c = text[i]
            if c == '"':
                j = i + 1
                while text[j] != '"':
                    j += 2 if text[j] == '\\' else 1
                i = j
            elif c == '{':
                depth += 1
            elif c == '}':
                depth -= 1
            i += 1
        found[m.group(1)] = [split_fields(r) for r in rows_of(text[m.end():i - 1])]
    return found


def rows_of(body):
    """The texts inside each {...} of an array body, braces inside string literals skipped."""
    rows, i, n, start = [], 0, len(body), None
    while i < n:
        c = body[i]
        if c == '"' or c == "'":
            j = i + 1
            while body[j] != c:
                j += 2 if body[j] == '\\' else 1
            i = j + 1
            continue
        if c == '{':
            start = i + 1
        elif c == '}' and start is not None:
            rows.append(body[start:i])
            start = None
        i += 1
    return rows


def number(field):
    field = field.strip()
    if field.startswith("'"):
        return c_string_bytes(field[1:-1])[0]
    return int(field, 0)


# ---- Pages ---------------------------------------------------------------------------------------

STYLE = ('body{font-family:sans-serif;margin:2em;line-height:1.5}table{border-collapse:collapse}'
         'td,th{border:1px solid #bbb;padding:2px 8px;vertical-align:top}th{background:#eee}'
         'code,kbd{font-family:monospace}')


def page(title, body):
    return ('<!DOCTYPE html>\n<html lang="ja">\n<head>\n<meta charset="utf-8">\n'
            '<title>%s</title>\n<style>%s</style>\n</head>\n<body>\n'
            '<p><a href="index.html">目次</a></p>\n<h1>%s</h1>\n%s\n</body>\n</html>\n'
            % (html.escape(title), STYLE, html.escape(title), body))


def e(text):
    return html.escape(text or '')


def commands_page(tables):
    groups = tables['g_commandGroups']
    names = {}
    for row in groups:
        if row[0] == 'nullptr':
            continue
        for cmd in tables[row[0]]:
            if cmd[0] != '0':
                names.setdefault(number(cmd[0]), field_text(cmd[2]))

    # Menu places: the path of popups down to each item, under each built-in menu.
    places = {}

    def walk(rows_name, path):
        for row in tables.get(rows_name, []):
            kind = row[0]
            if kind == 'kMenuItem':
                places.setdefault(number(row[2]), []).append(' > '.join(path))
            elif kind == 'kMenuPopup' and row[3] != 'nullptr':
                walk(row[3], path + [field_text(row[4]) or ''])

    for root in tables['g_defaultMenuRows']:
        if root[0] == 'kMenuPopup' and root[3] != 'nullptr':
            walk(root[3], [field_text(root[4])])

    keyNames = {}
    for row in tables['g_keyNameGroups']:
        if row[0] == 'nullptr':
            continue
        for key in tables[row[0]]:
            if key[0] != '0':
                keyNames.setdefault(number(key[1]), field_text(key[2]))
    keys = {}
    for row in tables['g_defaultAccelTable']:
        if row[2] == '0':
            continue
        flags = row[0]
        name = ''.join(m for flag, m in (('FCONTROL', 'Ctrl+'), ('FALT', 'Alt+'), ('FSHIFT', 'Shift+'))
                       if flag in flags)
        keys.setdefault(number(row[2]), []).append(name + keyNames.get(number(row[1]), '0x%02X' % number(row[1])))

    out = ['<p>コマンドはメニュー、キー、ツールバー、スクリプトの <code>execCommand</code> から実行できます。'
           'キーとメニューは 共通プロパティ の「キー割り当て」「メニュー」で変えられます。</p>']
    out.append('<ul>' + ''.join('<li><a href="#g%d">%s</a></li>' % (i, e(field_text(g[1])))
                                for i, g in enumerate(groups) if g[0] != 'nullptr') + '</ul>')
    for i, g in enumerate(groups):
        if g[0] == 'nullptr':
            continue
        out.append('<h2 id="g%d">%s</h2>' % (i, e(field_text(g[1]))))
        out.append('<table><tr><th>コマンド</th><th>番号</th><th>メニューの場所</th><th>既定のキー</th></tr>')
        for cmd in tables[g[0]]:
            if cmd[0] == '0':
                continue
            cid = number(cmd[0])
            out.append('<tr id="c%d"><td>%s</td><td>%d</td><td>%s</td><td>%s</td></tr>' % (
                cid, e(field_text(cmd[2])), cid, '<br>'.join(e(p) for p in places.get(cid, [])),
                ', '.join('<kbd>%s</kbd>' % e(k) for k in keys.get(cid, []))))
        out.append('</table>')
    return page('コマンド一覧', '\n'.join(out))


RANGES = {'kNone': 'なし', 'kCur': '現在行', 'kAll': '全体'}


def ex_page(tables):
    out = ['<p>ex コマンドは vi モードで <kbd>:</kbd> を打ってステータスバーに入力します。'
           '名前は先頭からの省略形でも通じます（表の順に先に一致したものが選ばれます）。</p>',
           '<table><tr><th>コマンド</th><th>既定の範囲</th><th>文書を変更</th></tr>']
    for row in tables['g_exCommands']:
        name = field_text(row[0])
        if not name:
            continue
        flags = row[2]
        rng = next((v for k, v in RANGES.items() if k in flags), '')
        out.append('<tr><td><code>:%s</code></td><td>%s</td><td>%s</td></tr>'
                   % (e(name), rng, 'はい' if 'kE' in re.split(r'\W+', flags) else ''))
    out.append('</table>')
    return page('ex コマンド', '\n'.join(out))


def set_page(tables):
    rows = [r for r in tables['g_viSetOptions'] if field_text(r[0])]
    full = {}
    for r in rows:
        if not number(r[1]) & 0x80:
            full.setdefault(number(r[2]), field_text(r[0]))
    out = ['<p><code>:set 名前</code> で入れ、<code>:set no名前</code> で切り、'
           '値を持つものは <code>:set 名前=値</code> で設定します。<code>:set all</code> で一覧を表示します。</p>',
           '<table><tr><th>オプション</th><th>種類</th><th>別名</th></tr>']
    for r in rows:
        kind = number(r[1])
        if kind & 0x80:
            continue
        name = field_text(r[0])
        aliases = [field_text(a[0]) for a in rows if number(a[1]) & 0x80 and number(a[2]) == number(r[2])
                   and field_text(a[0]) != name and field_text(a[0]) != 'all']
        out.append('<tr><td><code>%s</code></td><td>%s</td><td>%s</td></tr>'
                   % (e(name), '値' if kind & 0x01 else '入/切', ', '.join('<code>%s</code>' % e(a) for a in aliases)))
    out.append('</table>')
    return page(':set オプション', '\n'.join(out))


def script_page(builtins, methods):
    out = ['<p>スクリプトは「スクリプト」メニューから実行し、登録できます。</p>', '<h2>オブジェクト</h2>']
    for obj in builtins['kObjects']:
        name = field_text(obj[0])
        members = [field_text(m[0]) for m in builtins[obj[1]]]
        out.append('<h3><code>%s</code></h3><ul>%s</ul>'
                   % (e(name), ''.join('<li><code>%s.%s()</code></li>' % (e(name), e(m)) for m in members)))
    out.append('<h2>関数</h2><ul>%s</ul>'
               % ''.join('<li><code>%s()</code></li>' % e(field_text(f[0])) for f in builtins['kFunctions']))
    seen, listed = set(), []
    for m in methods['kMethods']:
        name = field_text(m[0])
        if name and name not in seen:
            seen.add(name)
            listed.append(name)
    out.append('<h2>メソッド</h2><p>文書と値に対して <code>値.メソッド()</code> の形で呼びます。</p><ul>%s</ul>'
               % ''.join('<li><code>%s()</code></li>' % e(n) for n in listed))
    return page('スクリプトのオブジェクトとメソッド', '\n'.join(out))


def tips_page(tips):
    text = tips.decode('cp932')
    out = []
    for line in re.split(r'\r\n|\r|\n', text):
        heading = re.match(r'<h4><font color=darkblue>■ ([^<]*)', line)
        title = re.match(r'<p><b>[◎○] ([^<].*?)</b>', line)
        if heading:
            out.append('<h2>%s</h2>' % e(heading.group(1)))
        elif title:
            out.append('<h3>%s</h3>' % e(title.group(1)))
        elif line.startswith('<p>　'):
            out.append(line)
    return page('ワンポイント', '\n'.join(out))


def index_page(title_of):
    items = ''.join('<li><a href="%s">%s</a></li>' % (name, e(title)) for name, title in title_of)
    body = ('<p>zuka は日本語テキストのためのプログラマ向けエディタです。この説明はプログラム自身の表から作られています。</p>'
            '<ul>%s</ul>' % items)
    return page('zuka ヘルプ', body).replace('<p><a href="index.html">目次</a></p>\n', '')


def main():
    root, out_dir = sys.argv[1], sys.argv[2]

    def read(path, binary=False):
        with open(os.path.join(root, path), 'rb') as f:
            data = f.read()
        return data if binary else data.decode('latin-1')

    commands = arrays(read('zuka/settings/command_tables.cpp'))
    ex = arrays(read('zuka/vi/ex_table.cpp'))
    builtins = arrays(read('zkscript/builtins.cpp'))
    methods = arrays(read('zkscript/methods.cpp'))
    pages = [
        ('commands.html', 'コマンド一覧', commands_page(commands)),
        ('ex.html', 'ex コマンド', ex_page(ex)),
        ('set.html', ':set オプション', set_page(ex)),
        ('script.html', 'スクリプトのオブジェクトとメソッド', script_page(builtins, methods)),
        ('tips.html', 'ワンポイント', tips_page(read('zuka/res/tips.htm', True))),
    ]
    os.makedirs(out_dir, exist_ok=True)
    files = [(name, content) for name, _, content in pages]
    files.append(('index.html', index_page([(name, title) for name, title, _ in pages])))
    for name, content in files:
        path = os.path.join(out_dir, name)
        tmp = path + '.tmp'
        with open(tmp, 'w', encoding='utf-8') as f:
            f.write(content)
        os.replace(tmp, path)


if __name__ == '__main__':
    main()
