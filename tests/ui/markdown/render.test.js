import { describe, test, expect, beforeAll, afterEach, vi } from 'vitest';
// Tests live outside the page project, so its packages are reached by path.
import hljs from '../../../ui/node_modules/highlight.js/es/index.js';
import {
  renderMarkdown,
  addCopyButtons,
  linkifyTags,
  renderNoteBody,
  formatRelativeTime,
} from '../../../ui/markdown/render.js';
import { formatTimestamp } from '../../../ui/stores/timestamps.js';

const COPY_BUTTON = '<pre class="code-block"><button class="copy-button" title="Copy code">⧉</button>';

function dom(html) {
  const template = document.createElement('template');
  template.innerHTML = html;
  return template.content;
}

function tagLinks(html) {
  return [...dom(html).querySelectorAll('span.tag-link')].map((span) => [span.getAttribute('data-tag'), span.textContent]);
}

// The first automatic detection compiles every grammar of the highlighter, which takes seconds
// while other test files run alongside; do it once up front instead of inside a test's time limit.
beforeAll(() => {
  hljs.highlightAuto('warm up');
}, 120000);

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('renderMarkdown', () => {
  test.each([[''], [undefined], [null]])('an empty body (%j) renders as the empty text', (text) => {
    expect(renderMarkdown(text)).toBe('');
  });

  test.each([[5], [{ text: 'x' }], [['#a']], [true]])('a body of another kind (%j) renders as nothing', (value) => {
    expect(renderMarkdown(value)).toBe('');
    expect(renderNoteBody(value)).toBe('');
    expect(linkifyTags(value)).toBe('');
  });

  test('one line break inside a paragraph becomes a line-break element', () => {
    expect(renderMarkdown('one\ntwo')).toBe('<p>one<br>two</p>\n');
  });

  test('GitHub tables, strikethrough and automatic links', () => {
    const html = renderMarkdown('| a | b |\n|---|---|\n| 1 | 2 |\n\n~~old~~ www.example.com');
    const root = dom(html);
    expect(root.querySelector('table td').textContent).toBe('1');
    expect(root.querySelector('del').textContent).toBe('old');
    expect(root.querySelector('a').getAttribute('href')).toBe('http://www.example.com');
  });

  test('a fence with a known language is highlighted as that language, class as written', () => {
    const code = 'SELECT name FROM users;';
    const html = renderMarkdown(`\`\`\`SQL\n${code}\n\`\`\``);
    const highlighted = hljs.highlight(code, { language: 'SQL' }).value;
    expect(html).toBe(`${COPY_BUTTON}<code class="hljs language-SQL">${highlighted}\n</code></pre>`);
    expect(html).toContain('<span class="hljs-keyword">SELECT</span>');
  });

  test('the fence label is only its first word', () => {
    const html = renderMarkdown('```sql extra words\nSELECT 1;\n```');
    expect(dom(html).querySelector('code').getAttribute('class')).toBe('hljs language-sql');
  });

  test('an unknown label keeps its word in the class and is auto-detected', () => {
    const code = 'function f() { return 1; }';
    const html = renderMarkdown(`\`\`\`nosuchlang\n${code}\n\`\`\``);
    expect(dom(html).querySelector('code').getAttribute('class')).toBe('hljs language-nosuchlang');
    expect(html).toContain(hljs.highlightAuto(code).value);
  });

  test.each([['constructor'], ['__proto__'], ['toString']])(
    'a label %j that names an object member is an unknown language',
    (label) => {
      const html = renderMarkdown(`\`\`\`${label}\nlet a = 1;\n\`\`\``);
      expect(dom(html).querySelector('code').getAttribute('class')).toBe(`hljs language-${label}`);
      expect(html).toContain(hljs.highlightAuto('let a = 1;').value);
    },
  );

  test.each([
    ['a fence without label', '```\nconst x = 1;\n```', 'const x = 1;'],
    ['an indented block', 'para\n\n    const x = 1;\n', 'const x = 1;'],
  ])('%s gives a code element without class, auto-detected', (_, text, code) => {
    const html = renderMarkdown(text);
    const element = dom(html).querySelector('pre > code');
    expect(element.hasAttribute('class')).toBe(false);
    expect(element.innerHTML).toBe(`${hljs.highlightAuto(code).value}\n`);
  });

  test('every code block starts with the copy button; a raw <pre> with attributes gets none', () => {
    const html = renderMarkdown('```\na\n```\n\n```js\nb\n```\n\n<pre class="mine">raw</pre>\n\n<pre>plain</pre>');
    const pres = [...dom(html).querySelectorAll('pre')];
    expect(pres.map((pre) => [pre.getAttribute('class'), Boolean(pre.querySelector(':scope > button.copy-button'))]))
      .toEqual([['code-block', true], ['code-block', true], ['mine', false], ['code-block', true]]);
    expect(html.split(COPY_BUTTON)).toHaveLength(4);
  });

  test('a task list item keeps its text but loses its checkbox', () => {
    const root = dom(renderMarkdown('- [x] done\n- [ ] open'));
    expect(root.querySelector('input')).toBeNull();
    expect([...root.querySelectorAll('li')].map((li) => li.textContent.trim())).toEqual(['done', 'open']);
  });

  test.each([
    ['a script element', 'a <script>alert(1)</script> b', (root) => root.querySelector('script') === null],
    ['an onerror attribute', '<img src=x onerror=alert(1)>', (root) => !root.querySelector('img').hasAttribute('onerror')],
    ['an onclick attribute', '<a href="https://a.example" onclick="alert(1)">x</a>', (root) => !root.querySelector('a').hasAttribute('onclick')],
    ['a javascript: address', '[x](javascript:alert(1))', (root) => !(root.querySelector('a')?.getAttribute('href') ?? '').startsWith('javascript')],
    ['a style element with its content', 'a\n\n<style>body{display:none}</style>\n\nb', (root) => root.querySelector('style') === null && !root.textContent.includes('display')],
    ['a form element, keeping its content', '<form action="/x"><span>inside</span></form>', (root) => root.querySelector('form') === null && root.textContent.includes('inside')],
    ['an input element', 'a <input value="v"> b', (root) => root.querySelector('input') === null],
    ['a written button, keeping its text', '<button onclick="x()">Press</button>', (root) => root.querySelector('button') === null && root.textContent.includes('Press')],
    ['an iframe', '<iframe src="https://a.example"></iframe>', (root) => root.querySelector('iframe') === null],
  ])('removes %s', (_, text, check) => {
    expect(check(dom(renderMarkdown(text)))).toBe(true);
  });

  test('gives the same text again for the same body', () => {
    const text = '```\nlet cached = true;\n```';
    expect(renderMarkdown(text)).toBe(renderMarkdown(text));
  });
});

describe('addCopyButtons', () => {
  test('puts the button into each plain <pre> and marks it as a code block', () => {
    expect(addCopyButtons('<pre><code>x</code></pre>')).toBe(`${COPY_BUTTON}<code>x</code></pre>`);
  });

  test.each([
    ['an attribute value', '<p title="<pre>">x</p>'],
    ['a comment', '<!-- <pre> --><p>x</p>'],
    ['escaped text', '<p>&lt;pre&gt;</p>'],
    ['a pre with attributes', '<pre class="x">a</pre>'],
  ])('leaves "<pre>" inside %s alone', (_, html) => {
    const out = addCopyButtons(html);
    expect(out).not.toContain('copy-button');
    expect(dom(out).querySelectorAll('button')).toHaveLength(0);
  });
});

describe('linkifyTags', () => {
  test('turns a tag in the text into a tag link, case as written', () => {
    expect(linkifyTags('<p>The #Idea here</p>')).toBe(
      '<p>The <span class="tag-link" data-tag="#Idea">#Idea</span> here</p>',
    );
  });

  test.each([
    ['<p>a#b #c/d/ #_x #1</p>', [['#b', '#b'], ['#c/d/', '#c/d/'], ['#_x', '#_x'], ['#1', '#1']]],
    ['<p># ## #é</p>', []],
    ['<p>#café</p>', [['#caf', '#caf']]],
  ])('%j gives %j', (html, links) => {
    expect(tagLinks(linkifyTags(html))).toEqual(links);
  });

  test('never rewrites attribute values, comments or character references', () => {
    const html = '<p title="#x" data-a="#y"><a href="#top">it&#x27;s &#x3A;&#X2F;</a></p><!-- #hidden -->';
    const out = linkifyTags(html);
    const root = dom(out);
    expect(root.querySelector('p').getAttribute('title')).toBe('#x');
    expect(root.querySelector('p').getAttribute('data-a')).toBe('#y');
    expect(root.querySelector('a').getAttribute('href')).toBe('#top');
    expect(root.querySelector('a').textContent).toBe("it's :/");
    expect(tagLinks(out)).toEqual([]);
    expect(out).toContain('<!-- #hidden -->');
  });

  test('a link to #top keeps its address; its text gets a tag link', () => {
    const out = linkifyTags(renderMarkdown('[see #top](#top)'));
    const link = dom(out).querySelector('a');
    expect(link.getAttribute('href')).toBe('#top');
    expect(link.querySelector('span.tag-link').getAttribute('data-tag')).toBe('#top');
  });

  test('inline code holding #tag shows a tag link inside the code element', () => {
    const code = dom(linkifyTags(renderMarkdown('run `#tag` now'))).querySelector('code');
    expect(code.innerHTML).toBe('<span class="tag-link" data-tag="#tag">#tag</span>');
  });

  test('a "#" followed by highlighter markup starts no tag link', () => {
    expect(tagLinks(linkifyTags('<code>#<span class="hljs-keyword">include</span></code>'))).toEqual([]);
  });

  test('text inside pre blocks is linked like any other text', () => {
    expect(tagLinks(linkifyTags('<pre><code>x = 1 # #note</code></pre>'))).toEqual([['#note', '#note']]);
  });

  test('leaves text inside SVG and MathML alone, so the structure survives a reparse', () => {
    const html = '<p>#a</p><svg><text>#b</text></svg><math><mi>#c</mi></math><textarea>#d</textarea>';
    const out = linkifyTags(html);
    expect(tagLinks(out)).toEqual([['#a', '#a']]);
    expect(dom(out).querySelector('svg text').textContent).toBe('#b');
  });

  test('leaves HTML without "#" as it is', () => {
    const html = '<p>plain <b>text</b></p>';
    expect(linkifyTags(html)).toBe(html);
  });
});

describe('deep nesting', () => {
  /** The most lists and block quotes nested in each other. */
  function containerDepth(html) {
    let deepest = 0;
    for (const element of dom(html).querySelectorAll('li, blockquote')) {
      let depth = 0;
      for (let e = element; e; e = e.parentElement) if (/^(UL|OL|BLOCKQUOTE)$/.test(e.nodeName)) depth += 1;
      deepest = Math.max(deepest, depth);
    }
    return deepest;
  }

  /** The text of the last, innermost list item or quote. */
  function innermostText(html) {
    let element = dom(html).lastElementChild;
    while (/^(UL|OL|LI|BLOCKQUOTE|P)$/.test(element.lastElementChild?.nodeName)) element = element.lastElementChild;
    return element.textContent;
  }

  test.each([
    ['bullets', '- '.repeat(5000) + 'x', '- - - x'],
    ['stars', '* '.repeat(5000) + 'x', '* * * x'],
    ['pluses', '+ '.repeat(5000) + 'x', '+ + + x'],
    ['numbers', '1. '.repeat(3300) + 'x', '1. 1. 1. x'],
    ['quotes', '>'.repeat(10000) + ' x', '>>> x'],
    ['quotes and bullets', '- > '.repeat(2000) + 'x', '> - > x'],
    ['indented lines', Array.from({ length: 130 }, (_, i) => `${'  '.repeat(i)}- x${i}`).join('\n'), 'x129'],
    ['bullets in a later item', `- first\n- ${'- '.repeat(5000)}x`, '- - - x'],
    ['bullets in a quote', `> ${'- '.repeat(5000)}x`, '- - - x'],
  ])('%s nested thousands of levels deep are built 100 levels deep, the rest as text', (_, text, tail) => {
    const html = renderNoteBody(text);
    expect(containerDepth(html)).toBe(100);
    expect(innermostText(html).trimEnd().endsWith(tail)).toBe(true);
  });

  test('100 levels are all built; the marker of a 101st shows as text', () => {
    expect(innermostText(renderMarkdown('- '.repeat(100) + 'x'))).toBe('x');
    expect(containerDepth(renderMarkdown('- '.repeat(100) + 'x'))).toBe(100);
    expect(innermostText(renderMarkdown('- '.repeat(101) + 'x'))).toBe('- x');
    expect(innermostText(renderMarkdown('1. '.repeat(101) + 'x'))).toBe('1. x');
  });

  test('a line of markers in a code block is code as written', () => {
    const code = `${'- '.repeat(150)}x`;
    expect(dom(renderMarkdown(`\`\`\`text\n${code}\n\`\`\``)).querySelector('code').textContent).toBe(`${code}\n`);
  });

  test('a long thematic break written with spaces stays one', () => {
    expect(renderMarkdown('- '.repeat(150))).toBe('<hr>\n');
    expect(renderMarkdown('* '.repeat(150) + '\n\ntext')).toBe('<hr>\n<p>text</p>\n');
  });

  test('ordinary nesting comes out as before', () => {
    expect(renderMarkdown('- a\n  - b\n    1. c\n\n> q\n> > r')).toBe(
      '<ul>\n<li>a<ul>\n<li>b<ol>\n<li>c</li>\n</ol>\n</li>\n</ul>\n</li>\n</ul>\n' +
        '<blockquote>\n<p>q</p>\n<blockquote>\n<p>r</p>\n</blockquote>\n</blockquote>\n',
    );
  });
});

describe('character references', () => {
  test.each([
    ['a numeric reference', '&#35;ent', []],
    ['references in every form', '&#x23;a &#X23;b &#0035;c &num;d', []],
    ['references in raw HTML', '<b>&#35;raw</b>\n\n<div>&#35;block #real</div>', [['#real', '#real']]],
    ['a reference to a tag character, which ends the run', '#ab&#99;d &#35;a #b', [['#ab', '#ab'], ['#b', '#b']]],
    ['a reference beside a tag', '#one&#35;two', [['#one', '#one']]],
    ['a code span, where the text is literal', '`&#35;c`', [['#35', '#35']]],
    ['an escaped ampersand, which leaves the rest as text', '&amp;#35;x', [['#35', '#35']]],
  ])('%s never starts or joins a tag link: %j', (_, text, links) => {
    const html = renderNoteBody(text);
    expect(tagLinks(html)).toEqual(links);
    expect(html).toBe(linkifyTags(renderMarkdown(text)));
  });

  test('the text still shows the characters, and stays a reference in the HTML', () => {
    const html = renderNoteBody('Issue &#35;42 and &num;7 in `&#35;c`');
    expect(dom(html).textContent).toBe('Issue #42 and #7 in &#35;c\n');
    expect(html).toContain('Issue &#35;42 and &#35;7');
  });

  test('linkifyTags reads references in its HTML the same way, and only in text', () => {
    const out = linkifyTags('<p title="&#35;t">&#35;x #y <textarea>&#35;z</textarea> &#35;w</p><!-- &#35;c -->');
    expect(tagLinks(out)).toEqual([['#y', '#y']]);
    const root = dom(out);
    expect(root.querySelector('p').getAttribute('title')).toBe('#t');
    expect(root.querySelector('textarea').value).toBe('#z');
    expect(out).toContain('<!-- &#35;c -->');
  });

  test.each([
    ['in a foreign element read as text', '<svg><textarea><a title="&#35;x">#y</a></textarea></svg>'],
    ['in an unclosed comment', '<p>#a</p><!-- &#35;x'],
    ['in a raw text element', '<p>#a</p><style>&#35;x{}</style><xmp>&#35;y</xmp>'],
  ])('a reference %s leaves nothing behind', (_, html) => {
    const out = linkifyTags(html);
    expect(out).not.toMatch(/[\u0080-\u009f]/);
    expect(tagLinks(out)).toEqual([['#a', '#a']].filter(() => !html.startsWith('<svg')));
  });

  test('HTML without such references comes out as before', () => {
    const text = "it's &amp; #x &lt;b&gt; &#39;q&#39; &copy;";
    expect(renderMarkdown(text)).toBe("<p>it's &amp; #x &lt;b&gt; 'q' ©</p>\n");
  });

  test('other references, ampersands and quotes beside such a reference come out as before', () => {
    const text = 'a &#35;b &#60;c&#62; &#38; & "q" \'r\' &#0; &copy; &#x1F600;';
    expect(renderMarkdown(text)).toBe('<p>a &#35;b &lt;c&gt; &amp; &amp; "q" \'r\' \uFFFD © 😀</p>\n');
  });
});

describe('renderNoteBody', () => {
  test.each([
    [''],
    ['plain'],
    ['# Head #h\n\ntext #Tag and [link #l](#top)\n\n```\n# comment #c\n```\n\n    indented #i\n\n<pre title="#p">raw</pre>'],
    ['<img src=x onerror=alert(1)> #img'],
    ['a & b #x'],
  ])('equals linkifyTags(renderMarkdown(text)) for %j', (text) => {
    expect(renderNoteBody(text)).toBe(linkifyTags(renderMarkdown(text)));
  });
});

describe('formatRelativeTime', () => {
  const now = new Date(2026, 2, 15, 12, 0, 0);
  const ago = (ms) => new Date(now.getTime() - ms);
  const MIN = 60000;
  const HOUR = 60 * MIN;
  const DAY = 24 * HOUR;

  test.each([
    [30 * 1000, 'Just now'],
    [-5 * MIN, 'Just now'],
    [MIN, '1m ago'],
    [59 * MIN, '59m ago'],
    [60 * MIN, '1h ago'],
    [23 * HOUR + 59 * MIN, '23h ago'],
    [DAY, '1d ago'],
    [6 * DAY + 23 * HOUR, '6d ago'],
    [7 * DAY, formatTimestamp(ago(7 * DAY))],
  ])('a time %d ms old gives %j', (age, expected) => {
    vi.useFakeTimers();
    vi.setSystemTime(now);
    expect(formatRelativeTime(ago(age))).toBe(expected);
  });

  test('a timestamp text counts from the start of its minute', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 2, 15, 12, 5, 59));
    expect(formatRelativeTime('15.03.2026 - 12:00')).toBe('5m ago');
    expect(formatRelativeTime('2026-03-15T12:05:30')).toBe('Just now');
  });

  test('an empty timestamp counts as the epoch', () => {
    expect(formatRelativeTime('')).toBe(formatTimestamp(new Date(0)));
  });

  test.each([['aa.bb.cccc - 10:00'], ['05.03.2026 - 14'], ['Tuesday']])(
    'an unreadable timestamp %j shows as stored, never NaN',
    (text) => {
      expect(formatRelativeTime(text)).toBe(text);
    },
  );

  test('odd values never give NaN', () => {
    expect(formatRelativeTime(new Date(NaN))).not.toMatch(/NaN/);
    expect(formatRelativeTime(42)).not.toMatch(/NaN/);
  });
});
