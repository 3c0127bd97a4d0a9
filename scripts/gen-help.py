#!/usr/bin/env python3
"""Writes the program's help pages (HTML, UTF-8) from the tables the program is built from.

    gen-help.py SOURCE_ROOT OUTPUT_FOLDER

The pages: index.html, commands.html (the command catalogue by group, each command with its places in
the built-in menus and its default keys), ex.html (the ex commands), set.html (the :set options),
script.html (the script language's objects, functions and methods), tips.html (the one-point tips),
and one page per tab of the settings sheets (the controls of the tab's dialog template, by group), named
as the sheet's help topic for that tab names it, so that the sheet's help button opens the page of its
own tab. Only files of the source tree are read.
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
           '名前は先頭からの省略形でも通じます（表の順に先に一致したものが選ばれます）。'
           '<code>:help</code> はこのページを開き、短い説明を出力ウィンドウに表示します。</p>',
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


# ---- Settings sheets -----------------------------------------------------------------------------

# The sheets, each with the source of its help topics (one per tab, in tab order) and the dialog
# templates of its tabs in the same order (found among the resources of zuka/res). The program's test
# checks this order against the sheets themselves.
SHEETS = [
    ('zuka/app/sheets/app_sheet.h', 'kAppSheetCaption', 'zuka/app/sheets/app_sheet.cpp', 'CAppPropertySheet',
     ['g_appPageStartupTemplate', 'g_appPageFileTemplate', 'g_appPageFile2Template', 'g_appPageEditTemplate',
      'g_appPageViTemplate', 'g_appPageFormatTemplate', 'g_appPageFindTemplate', 'g_appPageCursorTemplate',
      'g_appPageOtherTemplate']),
    ('zuka/app/sheets/type_sheet.h', 'kTypeSheetCaption', 'zuka/app/sheets/type_sheet.cpp', 'CZukaPropertySheet',
     ['g_typePageViewTemplate', 'g_typePageInputTemplate', 'g_typePageSentenceTemplate',
      'g_typePageLayoutTemplate', 'g_typePageColorTemplate', 'g_typePageColor2Template',
      'g_typePageOutlineTemplate', 'g_typePagePrintTemplate', 'g_typePageOtherTemplate']),
    ('zuka/app/customise/customise_sheet.h', 'kCustomizeSheetCaption', 'zuka/app/customise/customise_sheet.cpp',
     'CCustomizePropertySheet', ['g_keyCustomizePageTemplate', 'g_toolbarPageTemplate', 'g_menuPageTemplate']),
]

STRINGS = r'((?:\s*"(?:[^"\\]|\\.)*")+)'


def named_string(source, name):
    """The text of `NAME = "..." "...";` in the source."""
    m = re.search(re.escape(name) + r'\s*=' + STRINGS, strip_comments(source))
    return field_text(m.group(1))


def help_topics(source, sheet):
    """The sheet's help topics in tab order."""
    m = re.search(re.escape(sheet) + r'::kHelpTopics\[[^\]]*\]\s*=\s*\{([^}]*)\}', strip_comments(source))
    return [c_string_bytes(t).decode('cp932') for t in re.findall(r'"((?:[^"\\]|\\.)*)"', m.group(1))]


def dialog_templates(source):
    """name -> (caption, controls) for every `const DlgTemplate NAME{id, caption, controls}` of the source."""
    text = strip_comments(source)
    rows = arrays(source)
    found = {}
    for m in re.finditer(r'const\s+DlgTemplate\s+(\w+)\s*\{([^{}]*)\}', text):
        fields = split_fields(m.group(2))
        if len(fields) == 3 and fields[2] in rows:
            found[m.group(1)] = (field_text(fields[1]) or '', rows[fields[2]])
    return found


def label_text(label):
    """A control's label as it reads: the access key's "(&X)" and "&" marks gone, a tab's shortcut text
    and a trailing colon dropped."""
    text = re.sub(r'\(&.\)', '', label)
    text = text.replace('&&', '\0').replace('&', '').replace('\0', '&')
    return text.split('\t')[0].strip().rstrip('：:').strip()


# An unlabelled Static after a label holds a list the page puts in its place.
INPUT_KINDS = {'Static': '一覧', 'Edit': '入力欄', 'Combo': '選択リスト', 'OwnerDraw': '色', 'List': '一覧', 'Tree': 'ツリー',
               'Report': '一覧', 'Slider': 'スライダー'}


def control_items(controls):
    """The controls of one group as lines of help: check boxes, choices of a radio group, buttons, and
    labelled inputs (a label with the input that follows it; a lone label after an input, its unit,
    joins it)."""
    items = []
    i, n = 0, len(controls)
    while i < n:
        kind, label, options = controls[i]
        text = label_text(label) if label else ''
        if kind == 'Check':
            # An unlabelled input after a check box (the value it goes with) is listed with it.
            if i + 1 < n and controls[i + 1][0] in INPUT_KINDS and controls[i + 1][0] != 'Static' \
                    and not controls[i + 1][1]:
                i += 1
                items.append('%s（チェック、%s）' % (e(text), INPUT_KINDS[controls[i][0]]))
            else:
                items.append('%s（チェック）' % e(text))
        elif kind == 'Radio':
            # The group's choices up to the next group or labelled control; an unlabelled input after a
            # choice (its value) goes with it.
            choices = [e(text)]
            while i + 1 < n:
                k, l, o = controls[i + 1]
                if k == 'Radio' and 'CTL_GROUP' not in o:
                    choices.append(e(label_text(l or '')))
                elif k in INPUT_KINDS and k != 'Static' and not l:
                    choices[-1] += '（%s）' % INPUT_KINDS[k]
                elif k != 'Spin' or l:
                    break
                i += 1
            items.append(' / '.join(choices) + '（いずれか一つ）')
        elif kind == 'Button':
            items.append('［%s］ボタン' % e(text))
        elif kind == 'Static' and text:
            follow = controls[i + 1][0] if i + 1 < n else None
            before = controls[i - 1][0] if i > 0 else None
            if follow in INPUT_KINDS and not controls[i + 1][1]:
                i += 1
                items.append('%s（%s）' % (e(text), INPUT_KINDS[follow]))
            elif before in ('Spin', 'Edit', 'Combo') and items and items[-1].endswith('）'):
                items[-1] = items[-1][:-1] + '、' + e(text) + '）'
            else:
                items.append(e(text))
        i += 1
    return items


def tab_section(caption, controls):
    """One tab: its controls outside any box, then each box with its own."""
    boxes, loose, inside = [], [], {}
    for row in controls:
        kind = row[1].replace('CtlKind::', '')
        label = field_text(row[2]) if row[2] != 'nullptr' else None
        entry = (kind, label, row[4] if len(row) > 4 else '')
        group = row[3].strip() if len(row) > 3 else '0'
        if kind == 'GroupBox':
            boxes.append((row[0].strip(), label_text(label or '')))
        elif group != '0':
            inside.setdefault(group, []).append(entry)
        else:
            loose.append(entry)
    out = ['<h2>%s</h2>' % e(caption.strip())]
    items = control_items(loose)
    if items:
        out.append('<ul>%s</ul>' % ''.join('<li>%s</li>' % t for t in items))
    for box, title in boxes:
        items = control_items(inside.get(box, []))
        out.append('<h3>%s</h3>' % e(title))
        if items:
            out.append('<ul>%s</ul>' % ''.join('<li>%s</li>' % t for t in items))
    return '\n'.join(out)


def sheet_pages(root, read):
    """[(sheet caption, [(file name, [tab caption...], page)])] for every settings sheet."""
    templates = {}
    for name in sorted(os.listdir(os.path.join(root, 'zuka/res'))):
        if name.endswith('.cpp'):
            templates.update(dialog_templates(read('zuka/res/' + name)))
    result = []
    for header, caption_name, source, sheet, names in SHEETS:
        caption = named_string(read(header), caption_name)
        topics = help_topics(read(source), sheet)
        if len(topics) != len(names):
            raise SystemExit('gen-help: %s has %d help topics for %d tabs' % (sheet, len(topics), len(names)))
        files = []  # a topic shared by two tabs gives one page with both
        for topic, name in zip(topics, names):
            file = topic.rsplit('/', 1)[-1]
            tab, controls = templates[name]
            if not files or files[-1][0] != file:
                if any(f[0] == file for f in files):
                    raise SystemExit('gen-help: %s: the topic %s is given to tabs apart' % (sheet, file))
                files.append((file, [], []))
            files[-1][1].append(tab.strip())
            files[-1][2].append(tab_section(tab, controls))
        pages = []
        for file, tabs, sections in files:
            title = '%s：%s' % (caption, '・'.join(tabs))
            others = ' | '.join(('<a href="%s">%s</a>' % (f, e('・'.join(t))) if f != file else
                                 '<b>%s</b>' % e('・'.join(t))) for f, t, _ in files)
            body = ('<p>%s の%sタブの項目です。シートの［ヘルプ］ボタンは、いま開いているタブのページを'
                    '開きます。</p>\n<p>%s</p>\n%s'
                    % (e(caption), '・'.join('「%s」' % e(t) for t in tabs), others, '\n'.join(sections)))
            pages.append((file, tabs, page(title, body)))
        result.append((caption, pages))
    return result


def index_page(title_of, sheets):
    items = ''.join('<li><a href="%s">%s</a></li>' % (name, e(title)) for name, title in title_of)
    items += ''.join('<li>%s<ul>%s</ul></li>' % (e(caption), ''.join(
        '<li><a href="%s">%s</a></li>' % (file, e('・'.join(tabs))) for file, tabs, _ in pages))
        for caption, pages in sheets)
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
    sheets = sheet_pages(root, read)
    os.makedirs(out_dir, exist_ok=True)
    files = [(name, content) for name, _, content in pages]
    files += [(name, content) for _, tabs in sheets for name, _, content in tabs]
    files.append(('index.html', index_page([(name, title) for name, title, _ in pages], sheets)))
    for name, content in files:
        path = os.path.join(out_dir, name)
        tmp = path + '.tmp'
        with open(tmp, 'w', encoding='utf-8') as f:
            f.write(content)
        os.replace(tmp, path)


if __name__ == '__main__':
    main()
