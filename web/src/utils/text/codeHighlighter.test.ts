import { describe, expect, it } from 'vitest'
import { highlightCode, isMarkdownLanguage, languageLabel, type CodeToken } from './codeHighlighter'
import { LANGUAGE_COUNT, LANGUAGES } from './languageTable'

const kinds = (tokens: CodeToken[]) => tokens.filter((t) => t.kind !== 'plain').map((t) => `${t.kind}:${t.text}`)

describe('language table', () => {
  it('knows 75 tags for 28 languages', () => {
    expect([LANGUAGES.size, LANGUAGE_COUNT]).toEqual([75, 28])
  })

  it.each([
    [' JS ', 'JavaScript', false],
    ['', 'Text', false],
    ['diff', 'Text', false],
    ['MarkDown', 'Markdown', true],
    ['brainfuck', 'brainfuck', false],
    ['c#', 'C#', false],
  ])('%j is labelled %j', (tag, label, markdown) => {
    expect([languageLabel(tag), isMarkdownLanguage(tag)]).toEqual([label, markdown])
  })
})

describe('highlightCode', () => {
  it.each([
    ['js', 'foo (1)', ['fn:foo', 'punc:(', 'num:1', 'punc:)']],
    [' JS ', 'const x = "a\\"b" // c', ['kw:const', 'punc:=', 'str:"a\\"b"', 'com:// c']],
    ['ts', 'let s: string = `a\nb`', ['kw:let', 'punc::', 'kw:string', 'punc:=', 'str:`a\nb`']],
    ['js', "'a\nb'", ["str:'a", "str:'"]],
    ['sql', 'SELECT count(*) FROM t', ['kw:SELECT', 'type:count', 'punc:(*)', 'kw:FROM']],
    ['lua', '--[[ a ]] -- b', ['com:--[[ a ]]', 'com:-- b']],
    ['python', 'x = """a\n"b"""', ['punc:=', 'str:"""a\n"b"""']],
    ['rust', 'let v: Vec<u32> = 0x1F + 3.14 + 1e9;', ['kw:let', 'punc::', 'type:Vec', 'punc:<', 'type:u32', 'punc:>', 'punc:=', 'num:0x1F', 'punc:+', 'num:3.14', 'punc:+', 'num:1e9', 'punc:;']],
    ['css', '.a { font-size: 10px; }', ['punc:.', 'punc:{', 'type:font-size', 'punc::', 'num:10px', 'punc:;', 'punc:}']],
    ['php', '$x = echo($y);', ['punc:=', 'kw:echo', 'punc:(', 'punc:);']],
    ['ruby', '=begin\nx\n=end\nputs 1', ['com:=begin\nx\n=end', 'type:puts', 'num:1']],
    ['html', '<a href="x" data-id=2>t</a><!-- c -->', ['punc:<', 'kw:a', 'type:href', 'punc:=', 'str:"x"', 'type:data-id', 'punc:=', 'type:2', 'punc:>', 'punc:</', 'kw:a', 'punc:>', 'com:<!-- c -->']],
    ['dockerfile', 'FROM node\nRUN npm ci', ['kw:FROM', 'kw:RUN']],
  ])('%j: %j', (lang, code, expected) => {
    expect(kinds(highlightCode(code, lang))).toEqual(expected)
  })

  it('joins the tokens back into the code and merges neighbours of one kind', () => {
    const code = 'a  b;;\n// x\n"y"'
    const tokens = highlightCode(code, 'js')
    expect(tokens.map((t) => t.text).join('')).toBe(code)
    for (let i = 1; i < tokens.length; i++) expect(tokens[i].kind).not.toBe(tokens[i - 1].kind)
  })

  it.each([
    ['an unknown tag', 'x = 1', 'cobol'],
    ['no tag', 'x = 1', ''],
    ['a diff', '+ a\n- b', 'diff'],
    ['markdown', '# a', 'md'],
    ['401 lines', 'x\n'.repeat(400) + 'x', 'js'],
    ['more than 20000 units', 'x'.repeat(20001), 'js'],
  ])('leaves %s as one plain token', (_name, code, lang) => {
    expect(highlightCode(code, lang)).toEqual([{ kind: 'plain', text: code }])
  })

  it('highlights exactly 400 lines and gives nothing for empty code', () => {
    expect(highlightCode('x\n'.repeat(399) + 'let', 'js').at(-1)).toEqual({ kind: 'kw', text: 'let' })
    expect(highlightCode('', 'js')).toEqual([])
  })
})
