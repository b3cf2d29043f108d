// The session API: the globals through which scripts reach their session, the
// line being processed, the lines already shown, aliases and triggers. Run once
// per script engine as a classic script, before the user's modules.

const {
  op_tavrin_get_current_session,
  op_tavrin_get_session_character,
  op_tavrin_get_sessions,
  op_tavrin_create_simple_alias,
  op_tavrin_create_javascript_function_alias,
  op_tavrin_create_simple_trigger,
  op_tavrin_create_javascript_function_trigger,
  op_tavrin_set_alias_enabled,
  op_tavrin_set_trigger_enabled,
  op_tavrin_session_echo,
  op_tavrin_session_reload,
  op_tavrin_session_send,
  op_tavrin_session_send_raw,
  op_tavrin_insert,
  op_tavrin_replace,
  op_tavrin_highlight,
  op_tavrin_remove,
  op_tavrin_gag,
  op_tavrin_check_line_edit,
  op_tavrin_get_current_line,
  op_tavrin_get_current_line_number,
  op_tavrin_line_insert,
  op_tavrin_line_replace,
  op_tavrin_line_highlight,
  op_tavrin_line_remove,
  op_tavrin_capture,
} = core.ops;

/**
 * A session, by its id.
 * @typedef {{ name: string, subtext: string }} Character
 */
class Session {
  constructor(id) {
    this._id = id;
  }

  get id() {
    return this._id;
  }

  set id(value) {
    this._id = value;
  }

  /** Shows `line` in the session's output. */
  echo(line) {
    op_tavrin_session_echo(this._id, line);
  }

  /** Handles `line` as if typed: split into commands, run through the aliases. */
  send(line) {
    op_tavrin_session_send(this._id, line);
  }

  /** Writes `line` to the server as it is. */
  sendRaw(line) {
    op_tavrin_session_send_raw(this._id, line);
  }

  /** @returns {Character | {}} the session's character, or {} when no session has the id */
  get character() {
    return op_tavrin_get_session_character(this._id);
  }

  toString() {
    return "Session(" + this._id + ")";
  }

  /** Rebuilds the session's scripts: modules load again, script-made aliases and triggers go. */
  reload() {
    op_tavrin_session_reload(this._id);
  }
}

/** An alias, by name. */
class Alias {
  constructor(name) {
    this.name = name;
  }

  set enabled(value) {
    op_tavrin_set_alias_enabled(this.name, value);
  }
}

/** A trigger, by name. */
class Trigger {
  constructor(name) {
    this.name = name;
  }

  set enabled(value) {
    op_tavrin_set_trigger_enabled(this.name, value);
  }
}

const send = (line) => currentSession.send(line);
const sendRaw = (line) => currentSession.sendRaw(line);
const echo = (line) => currentSession.echo(line);

/**
 * Edits of the line being processed, taken only while a trigger's script runs
 * for it: anywhere else (a timer, a promise, an alias, a module's top level)
 * each edit throws. Positions are byte offsets into the line's UTF-8 text as
 * the edits made before left it, which is the text `text` gives and the
 * searching edits search; options are { fg, bg } colours: a name ("red",
 * "echo"), { r, g, b } or { color, bold }.
 */
const line = (() => {
  // The UTF-8 length of text[from, to) (a lone surrogate counts as U+FFFD, 3 bytes).
  const utf8Length = (text, from, to) => {
    let bytes = 0;
    for (let i = from; i < to; i++) {
      const unit = text.charCodeAt(i);
      if (unit < 0x80) bytes += 1;
      else if (unit < 0x800) bytes += 2;
      else if (unit >= 0xd800 && unit < 0xdc00 && i + 1 < to && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
        bytes += 4;
        i++;
      } else bytes += 3;
    }
    return bytes;
  };

  // The byte range of the first occurrence of `str` in the current line.
  const find = (str) => {
    const text = op_tavrin_get_current_line();
    const searched = String(str);
    const index = text.indexOf(searched);
    if (index < 0) return null;
    const begin = utf8Length(text, 0, index);
    return [begin, begin + utf8Length(text, index, index + searched.length)];
  };

  const edits = {
    insert(text, begin, end = begin, options = {}) {
      op_tavrin_insert(text, begin, end, options.fg || null, options.bg || null);
    },
    replaceAt(text, begin, end) {
      op_tavrin_replace(text, begin, end);
    },
    highlightAt(begin, end, options = {}) {
      op_tavrin_highlight(begin, end, options.fg || null, options.bg || null);
    },
    removeAt(begin, end) {
      op_tavrin_remove(begin, end);
    },
    replace(oldStr, newStr) {
      op_tavrin_check_line_edit("replace");
      const range = find(oldStr);
      if (range) edits.replaceAt(newStr, range[0], range[1]);
    },
    highlight(str, options = {}) {
      op_tavrin_check_line_edit("highlight");
      const range = find(str);
      if (range) edits.highlightAt(range[0], range[1], options);
    },
    remove(str) {
      op_tavrin_check_line_edit("remove");
      const range = find(str);
      if (range) edits.removeAt(range[0], range[1]);
    },
    gag() {
      op_tavrin_gag();
    },
    get text() {
      return op_tavrin_get_current_line();
    },
    get number() {
      return op_tavrin_get_current_line_number();
    },
  };
  return edits;
})();

/** Edits of lines already shown, by their line number (see `line.number`). */
const buffer = {
  insert(line_number, text, begin, end = begin, options = {}) {
    op_tavrin_line_insert(line_number, text, begin, end, options.fg || null, options.bg || null);
  },
  replaceAt(line_number, text, begin, end) {
    op_tavrin_line_replace(line_number, text, begin, end);
  },
  highlightAt(line_number, begin, end, options = {}) {
    op_tavrin_line_highlight(line_number, begin, end, options.fg || null, options.bg || null);
  },
  removeAt(line_number, begin, end) {
    op_tavrin_line_remove(line_number, begin, end);
  },
};

/**
 * Makes (or replaces) the alias `name`. `patterns`: a text, a RegExp or a list
 * of them; `script`: commands to send, or a function called with the matches.
 */
function createAlias(name, patterns, script) {
  if (typeof name !== "string" || !/^\w+$/.test(name)) {
    const indent = " ".repeat(12);
    throw new TypeError([
      "Name must be a non-empty string using only alphanumeric characters and underscores.",
      indent,
      indent + 'Usage: createAlias("myAlias", /^my pattern$/, "my script")',
      indent,
      indent + 'You provided: "' + String(name) + '"',
    ].join("\n"));
  }
  if (!Array.isArray(patterns)) patterns = [patterns];
  patterns = patterns.map((pattern) => (pattern instanceof RegExp ? pattern.source : pattern));
  if (typeof script === "function") op_tavrin_create_javascript_function_alias(name, patterns, script);
  else op_tavrin_create_simple_alias(name, patterns, script);
  return new Alias(name);
}

/**
 * @typedef {{ patterns?: (string|RegExp)[], rawPatterns?: (string|RegExp)[], antiPatterns?: (string|RegExp)[] }} TriggerPatterns
 * @typedef {{ prompt?: boolean, enabled?: boolean }} TriggerOptions
 * @typedef {TriggerPatterns & TriggerOptions & { script: string|Function }} TriggerDef
 */
function normalizePatterns(patterns) {
  const source = (pattern) => (pattern instanceof RegExp ? pattern.source : pattern);
  if (typeof patterns === "string" || patterns instanceof RegExp) {
    return { patterns: [source(patterns)], rawPatterns: [], antiPatterns: [] };
  }
  return {
    patterns: (patterns.patterns || []).map(source),
    rawPatterns: (patterns.rawPatterns || []).map(source),
    antiPatterns: (patterns.antiPatterns || []).map(source),
  };
}

function validateCreateTriggerParams(name, patterns, script, options) {
  if (typeof name !== "string" || !/^\w+$/.test(name)) {
    throw new TypeError("Name must be a non-empty string using only alphanumeric characters and underscores");
  }
  if (typeof options !== "object" || options === null) throw new TypeError("Options must be an object");
  if ("prompt" in options && typeof options.prompt !== "boolean") {
    throw new TypeError('Option "prompt" must be a boolean');
  }
  if ("enabled" in options && typeof options.enabled !== "boolean") {
    throw new TypeError('Option "enabled" must be a boolean');
  }
  const unexpected = Object.keys(options).filter((key) => key !== "prompt" && key !== "enabled");
  if (unexpected.length > 0) throw new TypeError("Unexpected option(s): " + unexpected.join(", "));
  if (typeof patterns !== "string" && !(patterns instanceof RegExp) && typeof patterns !== "object") {
    throw new TypeError("Patterns must be a string, RegExp, or an object with pattern properties");
  }
  if (typeof script !== "string" && typeof script !== "function") {
    throw new TypeError("Script must be a string or function");
  }
  const normalizedPatterns = normalizePatterns(patterns);
  if (normalizedPatterns.patterns.length === 0 && normalizedPatterns.rawPatterns.length === 0) {
    throw new TypeError("At least one pattern or raw pattern must be provided");
  }
  return { name, normalizedPatterns, script };
}

/**
 * Makes (or replaces) the trigger `name`. `patterns`: a text, a RegExp or a
 * TriggerPatterns object; `script`: commands to send, or a function called with
 * the matches; `options`: TriggerOptions.
 */
function createTrigger(name, patterns, script, options = {}) {
  const valid = validateCreateTriggerParams(name, patterns, script, options);
  const { patterns: texts, rawPatterns, antiPatterns } = valid.normalizedPatterns;
  const prompt = options.prompt ?? false;
  const enabled = options.enabled ?? true;
  if (typeof script === "function") {
    op_tavrin_create_javascript_function_trigger(name, texts, rawPatterns, antiPatterns, script, prompt, enabled);
  } else {
    op_tavrin_create_simple_trigger(name, texts, rawPatterns, antiPatterns, script, prompt, enabled);
  }
  return new Trigger(name);
}

/** Makes one trigger per key of `triggers` (TriggerDef values); their handles by key. */
function createTriggers(triggers) {
  const result = {};
  for (const key of Object.keys(triggers)) {
    const def = triggers[key];
    const patterns = {};
    if (def.patterns) patterns.patterns = def.patterns;
    if (def.rawPatterns) patterns.rawPatterns = def.rawPatterns;
    if (def.antiPatterns) patterns.antiPatterns = def.antiPatterns;
    const options = {};
    if (def.prompt !== undefined) options.prompt = def.prompt;
    if (def.enabled !== undefined) options.enabled = def.enabled;
    result[key] = createTrigger(key, patterns, def.script, options);
  }
  return result;
}

// Read-only, not enumerable, not configurable; the three function declarations
// keep their own attributes (writable, enumerable).
Object.defineProperties(globalThis, {
  currentSession: { get: () => new Session(op_tavrin_get_current_session()) },
  sessions: { get: () => op_tavrin_get_sessions().map((id) => new Session(id)) },
  send: { value: send },
  sendRaw: { value: sendRaw },
  echo: { value: echo },
  line: { value: line },
  buffer: { value: buffer },
  capture: { value: op_tavrin_capture },
  createAlias: { value: createAlias },
  createTrigger: { value: createTrigger },
  createTriggers: { value: createTriggers },
});
