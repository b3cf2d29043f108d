// The web interfaces of every runtime: console, timers, queueMicrotask,
// TextEncoder/TextDecoder, URL/URLSearchParams, fetch (Headers, Request,
// Response) and localStorage. Evaluated once per runtime; returns the set-up
// function that receives the runtime's private ops.
(function (internal, hasStorage) {
  "use strict";
  const define = (name, value) =>
    Object.defineProperty(globalThis, name, { value, writable: true, configurable: true, enumerable: false });

  // ---- console ----
  function inspect(value, depth, seen) {
    switch (typeof value) {
      case "string": return depth === 0 ? value : JSON.stringify(value);
      case "bigint": return `${value}n`;
      case "symbol": return value.toString();
      case "function": return `[Function: ${value.name || "(anonymous)"}]`;
      case "undefined": return "undefined";
      case "object": break;
      default: return String(value);
    }
    if (value === null) return "null";
    if (value instanceof Error) return value.stack || String(value);
    if (seen.includes(value)) return "[Circular]";
    if (depth > 2) return Array.isArray(value) ? "[Array]" : "[Object]";
    seen = seen.concat([value]);
    const next = (v) => inspect(v, depth + 1, seen);
    try {
      if (Array.isArray(value)) return value.length ? `[ ${value.map(next).join(", ")} ]` : "[]";
      if (value instanceof Map)
        return `Map(${value.size}) { ${[...value].map(([k, v]) => `${next(k)} => ${next(v)}`).join(", ")} }`;
      if (value instanceof Set) return `Set(${value.size}) { ${[...value].map(next).join(", ")} }`;
      if (value instanceof Date) return value.toISOString();
      if (value instanceof RegExp) return String(value);
      if (value instanceof URL) return `URL { ${value.href} }`;
      const keys = Object.keys(value);
      const body = keys.map((k) => `${/^[A-Za-z_$][\w$]*$/.test(k) ? k : JSON.stringify(k)}: ${next(value[k])}`);
      const name = value.constructor && value.constructor !== Object ? `${value.constructor.name} ` : "";
      return body.length ? `${name}{ ${body.join(", ")} }` : `${name}{}`;
    } catch (e) {
      return "[object]";
    }
  }
  function format(args) {
    let out = [];
    let rest = args;
    if (typeof args[0] === "string" && args.length > 1 && args[0].includes("%")) {
      let i = 1;
      const first = args[0].replace(/%[sdifoOc%]/g, (m) => {
        if (m === "%%") return "%";
        if (i >= args.length) return m;
        const a = args[i++];
        switch (m) {
          case "%s": return typeof a === "string" ? a : inspect(a, 1, []);
          case "%d": case "%i": return typeof a === "bigint" ? `${a}n` : String(m === "%i" ? parseInt(a) : Number(a));
          case "%f": return String(parseFloat(a));
          case "%c": return "";
          default: return inspect(a, 1, []);
        }
      });
      out.push(first);
      rest = args.slice(i);
    } else if (args.length) {
      out.push(inspect(args[0], 0, []));
      rest = args.slice(1);
    }
    for (const a of rest) out.push(inspect(a, 0, []));
    return out.join(" ");
  }
  let indent = "";
  const print = (level, args) => {
    const text = format(args);
    internal.console_print(level, indent ? text.replace(/^/gm, indent) : text);
  };
  const counts = new Map();
  const timers = new Map();
  const console = {
    debug: (...args) => print(0, args),
    log: (...args) => print(1, args),
    info: (...args) => print(1, args),
    dir: (value) => print(1, [inspect(value, 1, [])]),
    table: (...args) => print(1, args),
    warn: (...args) => print(2, args),
    error: (...args) => print(3, args),
    trace: (...args) => {
      const stack = (new Error().stack || "").split("\n").slice(2).join("\n");
      print(3, [`Trace${args.length ? ": " + format(args) : ""}\n${stack}`]);
    },
    assert: (condition, ...args) => {
      if (!condition) print(3, ["Assertion failed" + (args.length ? ": " + format(args) : "")]);
    },
    count: (label = "default") => {
      const n = (counts.get(label) || 0) + 1;
      counts.set(label, n);
      print(1, [`${label}: ${n}`]);
    },
    countReset: (label = "default") => counts.delete(label),
    time: (label = "default") => timers.set(label, Date.now()),
    timeLog: (label = "default", ...args) => {
      if (timers.has(label)) print(1, [`${label}: ${Date.now() - timers.get(label)}ms`, ...args]);
    },
    timeEnd: (label = "default") => {
      if (!timers.has(label)) return;
      print(1, [`${label}: ${Date.now() - timers.get(label)}ms`]);
      timers.delete(label);
    },
    group: (...args) => {
      if (args.length) print(1, args);
      indent += "  ";
    },
    groupEnd: () => { indent = indent.slice(2); },
  };
  console.groupCollapsed = console.group;
  define("console", console);

  // ---- timers and microtasks ----
  const delayOf = (delay) => {
    const n = Number(delay);
    return n >= 0 && n <= 2147483647 ? n : n > 2147483647 ? 1 : 0;
  };
  const checkCallback = (callback) => {
    if (typeof callback !== "function") throw new TypeError("The callback must be a function");
  };
  define("setTimeout", (callback, delay = 0, ...args) => {
    checkCallback(callback);
    return internal.timer_start(callback, delayOf(delay), false, ...args);
  });
  define("setInterval", (callback, delay = 0, ...args) => {
    checkCallback(callback);
    return internal.timer_start(callback, delayOf(delay), true, ...args);
  });
  define("clearTimeout", (id) => internal.timer_clear(id));
  define("clearInterval", (id) => internal.timer_clear(id));
  define("queueMicrotask", (callback) => {
    checkCallback(callback);
    internal.queue_microtask(() => {
      try {
        callback();
      } catch (error) {
        internal.report_error(error);
      }
    });
  });

  // ---- text coding ----
  const utf8Labels = ["utf-8", "utf8", "unicode-1-1-utf-8"];
  class TextEncoder {
    get encoding() { return "utf-8"; }
    encode(input = "") { return internal.utf8_encode(String(input)); }
    encodeInto(input, dest) {
      const bytes = internal.utf8_encode(String(input));
      // Whole characters only: stop before a partial UTF-8 sequence.
      let written = Math.min(bytes.length, dest.length);
      while (written > 0 && written < bytes.length && (bytes[written] & 0xc0) === 0x80) written--;
      dest.set(bytes.subarray(0, written));
      const read = internal.utf8_decode(bytes.subarray(0, written), false, true).length;
      return { read, written };
    }
  }
  class TextDecoder {
    #fatal; #ignoreBOM;
    constructor(label = "utf-8", options = {}) {
      if (!utf8Labels.includes(String(label).trim().toLowerCase()))
        throw new RangeError(`The encoding "${label}" is not supported`);
      this.#fatal = Boolean(options.fatal);
      this.#ignoreBOM = Boolean(options.ignoreBOM);
    }
    get encoding() { return "utf-8"; }
    get fatal() { return this.#fatal; }
    get ignoreBOM() { return this.#ignoreBOM; }
    decode(input = new Uint8Array()) { return internal.utf8_decode(input, this.#fatal, this.#ignoreBOM); }
  }
  define("TextEncoder", TextEncoder);
  define("TextDecoder", TextDecoder);

  // ---- URL ----
  const formEncode = (s) =>
    encodeURIComponent(s).replace(/%20/g, "+").replace(/[!'()~]/g, (c) => "%" + c.charCodeAt(0).toString(16).toUpperCase());
  const formDecode = (s) => {
    try {
      return decodeURIComponent(s.replace(/\+/g, " "));
    } catch {
      return s.replace(/\+/g, " ");
    }
  };
  class URLSearchParams {
    #list = [];
    #url = null;
    constructor(init = "") {
      if (typeof init === "object" && init !== null) {
        const entries = typeof init[Symbol.iterator] === "function" ? init : Object.entries(init);
        for (const pair of entries) {
          const [name, value] = [...pair];
          this.#list.push([String(name), String(value)]);
        }
      } else {
        this.#parse(String(init));
      }
    }
    #parse(text) {
      this.#list = [];
      for (const part of text.replace(/^\?/, "").split("&")) {
        if (!part) continue;
        const eq = part.indexOf("=");
        const name = eq < 0 ? part : part.slice(0, eq);
        const value = eq < 0 ? "" : part.slice(eq + 1);
        this.#list.push([formDecode(name), formDecode(value)]);
      }
    }
    static _attach(params, url, search) {
      params.#url = url;
      params.#parse(search);
    }
    static _reparse(params, search) { params.#parse(search); }
    #update() { if (this.#url) this.#url._setSearchFromParams(this.toString()); }
    append(name, value) { this.#list.push([String(name), String(value)]); this.#update(); }
    delete(name) { this.#list = this.#list.filter(([n]) => n !== String(name)); this.#update(); }
    get(name) { const e = this.#list.find(([n]) => n === String(name)); return e ? e[1] : null; }
    getAll(name) { return this.#list.filter(([n]) => n === String(name)).map(([, v]) => v); }
    has(name) { return this.#list.some(([n]) => n === String(name)); }
    set(name, value) {
      name = String(name);
      const i = this.#list.findIndex(([n]) => n === name);
      if (i < 0) this.#list.push([name, String(value)]);
      else this.#list = this.#list.filter(([n], j) => n !== name || j === i).map((e, j) => (e[0] === name ? [name, String(value)] : e));
      this.#update();
    }
    sort() { this.#list.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0)); this.#update(); }
    forEach(callback, thisArg) { for (const [n, v] of this.#list) callback.call(thisArg, v, n, this); }
    keys() { return this.#list.map(([n]) => n)[Symbol.iterator](); }
    values() { return this.#list.map(([, v]) => v)[Symbol.iterator](); }
    entries() { return this.#list.map((e) => [...e])[Symbol.iterator](); }
    [Symbol.iterator]() { return this.entries(); }
    get size() { return this.#list.length; }
    toString() { return this.#list.map(([n, v]) => `${formEncode(n)}=${formEncode(v)}`).join("&"); }
  }
  // The parts from url_parse: href, protocol, username, password, host,
  // hostname, port, pathname, search, hash, origin.
  class URL {
    #p;
    #params;
    constructor(url, base) {
      const parsed = internal.url_parse(String(url), base === undefined ? undefined : String(base));
      if (!parsed) throw new TypeError(`Invalid URL: ${url}`);
      this.#p = parsed;
      this.#params = new URLSearchParams();
      URLSearchParams._attach(this.#params, this, this.#p[8]);
    }
    static canParse(url, base) {
      return internal.url_parse(String(url), base === undefined ? undefined : String(base)) !== null;
    }
    #reparse(href) {
      const parsed = internal.url_parse(href);
      if (!parsed) throw new TypeError(`Invalid URL: ${href}`);
      this.#p = parsed;
      URLSearchParams._reparse(this.#params, this.#p[8]);
    }
    _setSearchFromParams(query) {
      const [href] = this.#p;
      const hash = this.#p[9];
      const base = href.slice(0, href.length - hash.length - this.#p[8].length);
      this.#p = internal.url_parse(base + (query ? "?" + query : "") + hash);
    }
    get href() { return this.#p[0]; }
    set href(value) { this.#reparse(String(value)); }
    get protocol() { return this.#p[1]; }
    get username() { return this.#p[2]; }
    get password() { return this.#p[3]; }
    get host() { return this.#p[4]; }
    get hostname() { return this.#p[5]; }
    get port() { return this.#p[6]; }
    get pathname() { return this.#p[7]; }
    get search() { return this.#p[8]; }
    set search(value) {
      const href = this.#p[0], hash = this.#p[9];
      const base = href.slice(0, href.length - hash.length - this.#p[8].length);
      value = String(value).replace(/^\?/, "");
      this.#reparse(base + (value ? "?" + value : "") + hash);
    }
    get hash() { return this.#p[9]; }
    set hash(value) {
      const href = this.#p[0];
      value = String(value).replace(/^#/, "");
      this.#reparse(href.slice(0, href.length - this.#p[9].length) + (value ? "#" + value : ""));
    }
    get origin() { return this.#p[10]; }
    get searchParams() { return this.#params; }
    toString() { return this.href; }
    toJSON() { return this.href; }
  }
  define("URL", URL);
  define("URLSearchParams", URLSearchParams);

  // ---- fetch ----
  const normalizeName = (name) => {
    name = String(name).toLowerCase();
    if (!/^[!#$%&'*+\-.^_`|~0-9a-z]+$/.test(name)) throw new TypeError(`Invalid header name: ${name}`);
    return name;
  };
  class Headers {
    #map = new Map();
    constructor(init) {
      if (init instanceof Headers) init.forEach((v, k) => this.append(k, v));
      else if (Array.isArray(init)) for (const [k, v] of init) this.append(k, v);
      else if (init && typeof init === "object") for (const k of Object.keys(init)) this.append(k, init[k]);
    }
    append(name, value) {
      name = normalizeName(name);
      value = String(value).trim();
      this.#map.set(name, this.#map.has(name) ? `${this.#map.get(name)}, ${value}` : value);
    }
    set(name, value) { this.#map.set(normalizeName(name), String(value).trim()); }
    get(name) { const v = this.#map.get(normalizeName(name)); return v === undefined ? null : v; }
    has(name) { return this.#map.has(normalizeName(name)); }
    delete(name) { this.#map.delete(normalizeName(name)); }
    forEach(callback, thisArg) { for (const [k, v] of this.entries()) callback.call(thisArg, v, k, this); }
    entries() { return [...this.#map].sort((a, b) => (a[0] < b[0] ? -1 : 1))[Symbol.iterator](); }
    keys() { return [...this.entries()].map(([k]) => k)[Symbol.iterator](); }
    values() { return [...this.entries()].map(([, v]) => v)[Symbol.iterator](); }
    [Symbol.iterator]() { return this.entries(); }
  }
  const bodyBytes = (body) => {
    if (body === undefined || body === null) return null;
    if (typeof body === "string") return body;
    if (body instanceof URLSearchParams) return body.toString();
    if (ArrayBuffer.isView(body)) return new Uint8Array(body.buffer, body.byteOffset, body.byteLength);
    if (body instanceof ArrayBuffer) return new Uint8Array(body);
    return String(body);
  };
  class Body {
    #bytes; #used = false;
    _initBody(bytes) { this.#bytes = bytes; }
    get bodyUsed() { return this.#used; }
    #take() {
      if (this.#used) return Promise.reject(new TypeError("Body has already been consumed"));
      this.#used = true;
      const b = this.#bytes;
      if (b === null || b === undefined) return Promise.resolve(new Uint8Array());
      return Promise.resolve(typeof b === "string" ? internal.utf8_encode(b) : b);
    }
    arrayBuffer() { return this.#take().then((b) => b.buffer.slice(b.byteOffset, b.byteOffset + b.byteLength)); }
    bytes() { return this.#take().then((b) => new Uint8Array(b)); }
    text() { return this.#take().then((b) => internal.utf8_decode(b, false, false)); }
    json() { return this.text().then((t) => JSON.parse(t)); }
  }
  class Request extends Body {
    constructor(input, init = {}) {
      super();
      const source = input instanceof Request ? input : null;
      this.url = new URL(source ? source.url : String(input)).href;
      this.method = String(init.method || (source ? source.method : "GET")).toUpperCase();
      this.headers = new Headers(init.headers || (source ? source.headers : undefined));
      const body = init.body !== undefined ? init.body : source ? source._body : undefined;
      if (body != null && (this.method === "GET" || this.method === "HEAD"))
        throw new TypeError("A GET or HEAD request cannot have a body");
      this._body = bodyBytes(body);
      if (typeof body === "string" && !this.headers.has("content-type"))
        this.headers.set("content-type", "text/plain;charset=UTF-8");
      if (body instanceof URLSearchParams && !this.headers.has("content-type"))
        this.headers.set("content-type", "application/x-www-form-urlencoded;charset=UTF-8");
      this._initBody(this._body);
    }
  }
  class Response extends Body {
    constructor(body = null, init = {}) {
      super();
      this.status = init.status === undefined ? 200 : Number(init.status);
      this.statusText = init.statusText === undefined ? "" : String(init.statusText);
      this.headers = new Headers(init.headers);
      this.url = init.url || "";
      this.redirected = false;
      this.type = "default";
      this._initBody(bodyBytes(body));
    }
    get ok() { return this.status >= 200 && this.status <= 299; }
    static json(data, init = {}) {
      const headers = new Headers(init.headers);
      if (!headers.has("content-type")) headers.set("content-type", "application/json");
      return new Response(JSON.stringify(data), { ...init, headers });
    }
    static error() {
      const r = new Response(null, { status: 0 });
      r.type = "error";
      return r;
    }
  }
  define("Headers", Headers);
  define("Request", Request);
  define("Response", Response);
  define("fetch", async (input, init) => {
    const request = new Request(input, init);
    const headers = [...request.headers];
    const raw = await internal.fetch(request.method, request.url, headers, request._body);
    const response = new Response(raw.body, { status: raw.status, statusText: raw.statusText, headers: raw.headers });
    response.url = raw.url;
    response.redirected = raw.url !== request.url;
    response.type = "basic";
    return response;
  });

  // ---- localStorage ----
  if (hasStorage) {
    // What a write past the quota throws (a DOMException in browsers).
    class QuotaExceededError extends Error {
      get name() { return "QuotaExceededError"; }
      get code() { return 22; }
    }
    const store = (key, value) => {
      const refused = internal.storage_set(key, value);
      if (refused !== null) throw new QuotaExceededError(refused);
    };
    class Storage {
      get length() { return internal.storage_length(); }
      key(index) { return internal.storage_key(Number(index)); }
      getItem(key) { return internal.storage_get(String(key)); }
      setItem(key, value) { store(String(key), String(value)); }
      removeItem(key) { internal.storage_remove(String(key)); }
      clear() { internal.storage_clear(); }
    }
    const storage = new Storage();
    // Named access (localStorage.key = "v") reads and writes items too.
    const own = (key) => typeof key === "symbol" || key in storage;
    const proxy = new Proxy(storage, {
      get: (target, key) => {
        if (own(key)) {
          const value = Reflect.get(target, key, target);
          return typeof value === "function" ? value.bind(target) : value;
        }
        const item = internal.storage_get(key);
        return item === null ? undefined : item;
      },
      set: (target, key, value) => {
        if (own(key)) return false;
        store(key, String(value));
        return true;
      },
      has: (target, key) => own(key) || internal.storage_get(String(key)) !== null,
      deleteProperty: (target, key) => {
        if (!own(key)) internal.storage_remove(key);
        return true;
      },
      ownKeys: () => {
        const keys = [];
        for (let i = 0, n = internal.storage_length(); i < n; i++) keys.push(internal.storage_key(i));
        return keys;
      },
      getOwnPropertyDescriptor: (target, key) => {
        if (own(key)) return undefined;
        const item = internal.storage_get(key);
        return item === null ? undefined : { value: item, writable: true, enumerable: true, configurable: true };
      },
    });
    define("Storage", Storage);
    define("localStorage", proxy);
  }
});
