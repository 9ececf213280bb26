// The languages that code blocks are highlighted in, keyed by the tags people write after the fence.

export interface LanguageDef {
  name: string
  mode?: 'markup' | 'plain' | 'markdown'
  line?: string[]
  block?: Array<[open: string, close: string]>
  str?: string[]
  multiline?: Array<[open: string, close: string]>
  keywords?: string
  types?: string
  wordChars?: string
  ignoreCase?: boolean
}

const C_LIKE = { line: ['//'], block: [['/*', '*/']] as Array<[string, string]> }
const DQ = '"'
const SQ = "'"
const BT = '`'

const JS_KEYWORDS =
  'as async await break case catch class const continue default delete do else export extends finally for from function get if import in instanceof let new of return set static super switch this throw try typeof var while yield'
const JS_TYPES =
  'Array Boolean Error Infinity JSON Map Math NaN Number Object Promise RegExp Set String Symbol console document false null true undefined window'
const C_KEYWORDS =
  'break case const continue default do else enum extern for goto if inline return sizeof static struct switch typedef union volatile while'
const C_TYPES = 'NULL bool char double float int long short signed size_t unsigned void'
const SHELL: LanguageDef = {
  name: 'Shell',
  line: ['#'],
  str: [DQ, SQ],
  keywords: 'case do done elif else esac export fi for function if in local read return set shift source then unset until while',
  types: 'cat cd chmod cp curl docker echo exit git grep kill ls mkdir mv npm rm sed sudo tar',
}

const DEFINITIONS: Array<[aliases: string, def: LanguageDef]> = [
  ['ts tsx typescript mts cts', {
    name: 'TypeScript', ...C_LIKE, str: [DQ, SQ, BT],
    keywords: `${JS_KEYWORDS} abstract any asserts boolean declare enum implements infer interface is keyof namespace never number private protected public readonly satisfies string type unknown void`,
    types: JS_TYPES,
  }],
  ['js jsx javascript mjs cjs node', { name: 'JavaScript', ...C_LIKE, str: [DQ, SQ, BT], keywords: JS_KEYWORDS, types: JS_TYPES }],
  ['json jsonc', { name: 'JSON', ...C_LIKE, str: [DQ], keywords: 'false null true' }],
  ['rs rust', {
    name: 'Rust', ...C_LIKE, str: [DQ],
    keywords: 'as async await break const continue crate dyn else enum extern fn for if impl in let loop match mod move mut pub ref return self static struct trait type unsafe use where while',
    types: 'Box Err False None Ok Option Result Some String Vec bool char f32 f64 false i32 i64 str true u32 u64 usize',
  }],
  ['py python', {
    name: 'Python', line: ['#'], str: [DQ, SQ], multiline: [['"""', '"""'], ["'''", "'''"]],
    keywords: 'and as assert async await break class continue def del elif else except finally for from global if import in is lambda nonlocal not or pass raise return try while with yield',
    types: 'False None True bool bytes dict float int len list print range self set str super tuple',
  }],
  ['go golang', {
    name: 'Go', ...C_LIKE, str: [DQ, BT],
    keywords: 'break case chan const continue default defer else fallthrough for func go goto if import interface map package range return select struct switch type var',
    types: 'bool byte error false float64 int int64 len make new nil rune string true uint',
  }],
  ['java', {
    name: 'Java', ...C_LIKE, str: [DQ, SQ],
    keywords: 'abstract break case catch class continue default do else enum extends final finally for if implements import instanceof interface new package private protected public return static super switch synchronized this throw throws try void while',
    types: 'Boolean Double Integer List Long Map Object String boolean char double false float int long null true',
  }],
  ['kt kts kotlin', {
    name: 'Kotlin', ...C_LIKE, str: [DQ, SQ],
    keywords: 'as break by catch class companion const continue data do else enum finally for fun if import in interface internal is lateinit object override package private protected public return sealed suspend this throw try val var when while',
    types: 'Any Boolean Double Float Int List Long Map Nothing Set String Unit false null true',
  }],
  ['swift', {
    name: 'Swift', ...C_LIKE, str: [DQ],
    keywords: 'as break case catch class continue default defer do else enum extension fallthrough for func guard if import in init internal is let private protocol public repeat return self static struct switch throw throws try var where while',
    types: 'Any Array Bool Character Dictionary Double Float Int Optional Set String false nil true',
  }],
  ['c h', { name: 'C', ...C_LIKE, str: [DQ, SQ], keywords: C_KEYWORDS, types: C_TYPES }],
  ['cpp c++ cc cxx hpp', {
    name: 'C++', ...C_LIKE, str: [DQ, SQ],
    keywords: `${C_KEYWORDS} catch class constexpr delete explicit friend namespace new operator private protected public template this throw try using virtual`,
    types: `${C_TYPES} auto false nullptr string true`,
  }],
  ['cs c# csharp', {
    name: 'C#', ...C_LIKE, str: [DQ, SQ],
    keywords: 'abstract as async await base break case catch class const continue default delegate do else enum event finally for foreach get if in interface internal is lock namespace new out override params private protected public readonly ref return sealed set static struct switch this throw try using var virtual void while yield',
    types: 'bool byte char decimal double false float int long null object string true uint ulong',
  }],
  ['php', {
    name: 'PHP', line: ['//', '#'], block: [['/*', '*/']], str: [DQ, SQ], wordChars: '$',
    keywords: 'abstract array as break case catch class const continue declare default do echo else elseif extends final finally fn for foreach function global if implements include instanceof interface new namespace print private protected public require return static switch throw trait try use while',
    types: 'bool false float int null string true',
  }],
  ['rb ruby', {
    name: 'Ruby', line: ['#'], block: [['=begin', '=end']], str: [DQ, SQ],
    keywords: 'alias and begin break case class def do else elsif end ensure for if in module next not or redo rescue retry return self super then unless until when while yield',
    types: 'false nil puts require true',
  }],
  ['dart', {
    name: 'Dart', ...C_LIKE, str: [DQ, SQ],
    keywords: 'abstract as async await break case catch class const continue default do else enum extends external factory final finally for get if implements import in is late library mixin new part required return set static super switch this throw try typedef var while with yield',
    types: 'List Map Set String bool double dynamic false int null num true void',
  }],
  ['scala', {
    name: 'Scala', ...C_LIKE, str: [DQ],
    keywords: 'abstract case catch class def do else extends final finally for forSome if implicit import lazy match new object override package private protected return sealed super this throw trait try type val var while with yield',
    types: 'Any Boolean Double Int List Long Map Nil None Option Seq Some String Unit false null true',
  }],
  ['lua', {
    name: 'Lua', line: ['--'], block: [['--[[', ']]']], str: [DQ, SQ],
    keywords: 'and break do else elseif end for function goto if in local not or repeat return then until while',
    types: 'false ipairs nil pairs print require self true',
  }],
  ['sh shell console ksh zsh', SHELL],
  ['bash', { ...SHELL, name: 'Bash' }],
  ['sql psql', {
    name: 'SQL', line: ['--'], block: [['/*', '*/']], str: [DQ, SQ], ignoreCase: true,
    keywords: 'alter and as asc between by case create delete desc distinct drop else end exists from group having in inner insert into is join left like limit not null offset on or order outer right select set table then union update values when where with',
    types: 'boolean count date int integer jsonb max min sum text timestamp uuid varchar',
  }],
  ['yml yaml', { name: 'YAML', line: ['#'], str: [DQ, SQ], keywords: 'false no null true yes' }],
  ['toml', { name: 'TOML', line: ['#'], str: [DQ, SQ], keywords: 'false true' }],
  ['ini conf cfg properties', { name: 'INI', line: ['#', ';'], str: [DQ, SQ], keywords: 'false no true yes' }],
  ['css scss sass less', {
    name: 'CSS', ...C_LIKE, str: [DQ, SQ], wordChars: '-',
    keywords: 'and from important not to',
    types: 'absolute auto block bold border bottom center color display flex fixed font-size grid height hidden inherit left margin none padding position relative right solid top transparent width',
  }],
  ['html htm xml svg vue', { name: 'HTML', mode: 'markup' }],
  ['dockerfile docker', {
    name: 'Dockerfile', line: ['#'], str: [DQ, SQ], ignoreCase: true,
    keywords: 'add arg cmd copy entrypoint env expose from healthcheck label run user volume workdir',
  }],
  ['txt text plain plaintext log diff patch', { name: 'Text', mode: 'plain' }],
  ['md markdown', { name: 'Markdown', mode: 'markdown' }],
]

export const LANGUAGE_COUNT = DEFINITIONS.length

export const LANGUAGES: ReadonlyMap<string, LanguageDef> = new Map(
  DEFINITIONS.flatMap(([aliases, def]) => aliases.split(' ').map((alias) => [alias, def] as const)),
)
