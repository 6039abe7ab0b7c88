"use strict";
// Reading a package the way `open` does: the outer WinZip AES entry by its fixed layout,
// the authentication code over every encrypted byte before anything is shown, then the
// inner archive read on demand through Blob.slice, so a package of gigabytes never sits
// in the tab's memory whole.

const messages = {
  notPackage: "this is not a package of this program",
  damaged: "the package is damaged or was changed",
  wrongPassword: "the password is wrong",
  notForKey: "this package was not made for a key, it needs its password",
  notPrivateKey: "that is not a private key, it starts with quillmor-key-",
  otherKey: "this package was made for another key",
};
const sealedLinePrefix = "quillmor-collect sealed password: ";
const privateKeyPrefix = "quillmor-key-";
// Must stay the label the collector seals with, or no sealed package opens.
const purposeLabel = "quillmor-collect password v1";

class openError extends Error {}
const refuse = (text) => new openError(text);

const utf8 = new TextEncoder();
const piece = 4 * 1024 * 1024;

async function readAt(blob, at, length) {
  if (at < 0 || length < 0 || at + length > blob.size) return null;
  return new Uint8Array(await blob.slice(at, at + length).arrayBuffer());
}

const u16 = (b, at) => b[at] | (b[at + 1] << 8);
const u32 = (b, at) => (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24)) >>> 0;
// Sizes beyond 2^53 cannot be real here; they come back as Infinity and fail every check.
const u64 = (b, at) => {
  const hi = u32(b, at + 4);
  return hi >= 0x200000 ? Infinity : hi * 0x100000000 + u32(b, at);
};

function fromBase64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
  const std = text.replace(/-/g, "+").replace(/_/g, "/");
  const bin = atob(std + "=".repeat((4 - (std.length % 4)) % 4));
  return Uint8Array.from(bin, (c) => c.charCodeAt(0));
}

async function readComment(blob) {
  const a = Math.min(blob.size, 65557);
  if (a < 22) return "";
  const tail = await readAt(blob, blob.size - a, a);
  for (let i = a - 22; i >= 0; i--) {
    if (u32(tail, i) === 0x06054b50 && u16(tail, i + 20) === a - i - 22)
      return new TextDecoder().decode(tail.subarray(i + 22));
  }
  return "";
}

// The password from a private key text and the package comment, as `openPassword` does.
async function openPassword(comment, keyText) {
  const at = comment.indexOf(sealedLinePrefix);
  if (at < 0) throw refuse(messages.notForKey);
  const payload = fromBase64url(comment.slice(at + sealedLinePrefix.length).trim());
  if (!payload || payload.length < 48) throw refuse(messages.damaged);
  const text = keyText.trim();
  const secret = text.startsWith(privateKeyPrefix) ? fromBase64url(text.slice(privateKeyPrefix.length)) : null;
  if (!secret) throw refuse(messages.notPrivateKey);
  if (secret.length !== 32) throw refuse("the private key is not 32 bytes long");
  const subtle = crypto.subtle;
  // Web Crypto takes an X25519 private key only wrapped as PKCS #8.
  const pkcs8 = new Uint8Array([0x30, 0x2e, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x6e,
                                0x04, 0x22, 0x04, 0x20, ...secret]);
  let shared, ownPub;
  const ephemeral = payload.subarray(0, 32);
  try {
    const priv = await subtle.importKey("pkcs8", pkcs8, { name: "X25519" }, true, ["deriveBits"]);
    ownPub = fromBase64url((await subtle.exportKey("jwk", priv)).x);
    const pub = await subtle.importKey("raw", ephemeral, { name: "X25519" }, false, []);
    shared = new Uint8Array(await subtle.deriveBits({ name: "X25519", public: pub }, priv, 256));
  } catch (e) {
    throw refuse("the key agreement failed: " + e.message);
  }
  const salt = new Uint8Array(64);
  salt.set(ephemeral, 0);
  salt.set(ownPub, 32);
  const ikm = await subtle.importKey("raw", shared, "HKDF", false, ["deriveKey"]);
  const key = await subtle.deriveKey({ name: "HKDF", hash: "SHA-256", salt, info: utf8.encode(purposeLabel) },
                                     ikm, { name: "AES-GCM", length: 256 }, false, ["decrypt"]);
  try {
    const plain = await subtle.decrypt({ name: "AES-GCM", iv: new Uint8Array(12), tagLength: 128 }, key,
                                       payload.subarray(32));
    return new TextDecoder().decode(plain);
  } catch {
    throw refuse(messages.otherKey);
  }
}

// The records after the authentication code must stand where the collector writes them.
async function trailerIntact(blob, directoryAt) {
  const head = await readAt(blob, directoryAt, 4);
  if (!head || u32(head, 0) !== 0x02014b50) return false;
  const zip64EndAt = directoryAt + 99;
  const endAt = zip64EndAt + 56 + 20;
  const end = await readAt(blob, endAt, 22);
  if (!end || u32(end, 0) !== 0x06054b50 || u16(end, 20) !== blob.size - endAt - 22) return false;
  const locator = await readAt(blob, zip64EndAt + 56, 20);
  if (!locator || u32(locator, 0) !== 0x07064b50 || u64(locator, 8) !== zip64EndAt) return false;
  const end64 = await readAt(blob, zip64EndAt, 56);
  return !!end64 && u32(end64, 0) === 0x06064b50 && u64(end64, 40) === 99 && u64(end64, 48) === directoryAt;
}

// Opens the outer entry: checks the layout, the password and the authentication code over
// the whole package, and returns the decrypted inner archive as a random-access reader.
// secret is a password or a private key text; progress(done, total) reports the check.
async function openPackage(blob, secret, progress = () => {}) {
  const local = await readAt(blob, 0, 30);
  if (!local || u32(local, 0) !== 0x04034b50 || u16(local, 8) !== 99) throw refuse(messages.notPackage);
  const nameLength = u16(local, 26), extraLength = u16(local, 28);
  const extra = await readAt(blob, 30 + nameLength, extraLength);
  if (!extra) throw refuse(messages.damaged);
  if (extra.length < 20 || u16(extra, 0) !== 0x0001) throw refuse(messages.notPackage);
  const compressed = u64(extra, 12);
  const saltAt = 30 + nameLength + extraLength;
  if (compressed < 28 || blob.size < saltAt || compressed > blob.size - saltAt) throw refuse(messages.damaged);

  let password = secret.trim();
  let sealed = false;
  if (password.startsWith(privateKeyPrefix)) {
    password = await openPassword(await readComment(blob), password);
    sealed = true;
  }
  const saltAndValue = await readAt(blob, saltAt, 18);
  const base = await crypto.subtle.importKey("raw", utf8.encode(password), "PBKDF2", false, ["deriveBits"]);
  const derived = new Uint8Array(await crypto.subtle.deriveBits(
      { name: "PBKDF2", hash: "SHA-1", salt: saltAndValue.subarray(0, 16), iterations: 1000 }, base, 66 * 8));
  if (derived[64] !== saltAndValue[16] || derived[65] !== saltAndValue[17]) throw refuse(messages.wrongPassword);

  const dataAt = saltAt + 18;
  const length = compressed - 28;
  const mac = new hmac(sha1, derived.subarray(32, 64));
  // The next piece is read while this one is hashed.
  const pieceAt = (done) => readAt(blob, dataAt + done, Math.min(piece, length - done));
  let next = length > 0 ? pieceAt(0) : null;
  for (let done = 0; done < length;) {
    const chunk = await next;
    if (!chunk) throw refuse(messages.damaged);
    done += chunk.length;
    next = done < length ? pieceAt(done) : null;
    mac.update(chunk);
    progress(done, length);
  }
  const code = await readAt(blob, dataAt + length, 10);
  const sum = mac.finish();
  if (!code || code.some((b, i) => b !== sum[i])) throw refuse(messages.damaged);
  if (!(await trailerIntact(blob, dataAt + length + 10))) throw refuse(messages.damaged);
  return new innerArchive(blob, dataAt, length, new leCTR(derived.subarray(0, 32)), sealed);
}

// The decrypted inner archive, read where needed.
class innerArchive {
  constructor(blob, dataAt, size, ctr, sealed) {
    Object.assign(this, { blob, dataAt, size, ctr, sealed });
  }
  async read(at, length) {
    if (at < 0 || length < 0 || at + length > this.size) return null;
    const bytes = await readAt(this.blob, this.dataAt + at, length);
    return bytes && this.ctr.xorAt(bytes, at);
  }
}

class zipDamage extends Error {
  constructor(what) { super("damaged ZIP archive: " + what); }
}

// The central directory, checked as our native reader checks it: the directory within
// the archive, a count that its records can hold, no entry overlapping the next.
async function readDirectory(inner, limits = { directoryBytes: 256 * 1024 * 1024 }) {
  const n = Math.min(inner.size, 22 + 65535);
  if (n < 22) throw new zipDamage("too short");
  const tail = await inner.read(inner.size - n, n);
  let endAt = -1;
  for (let i = n - 22; i >= 0; i--) {
    if (u32(tail, i) === 0x06054b50 && u16(tail, i + 20) <= n - i - 22) { endAt = i; break; }
  }
  if (endAt < 0) throw new zipDamage("no end record");
  let count = u16(tail, endAt + 10), size = u32(tail, endAt + 12), offset = u32(tail, endAt + 16);
  let recordsAt = inner.size - n + endAt;
  if (u16(tail, endAt + 4) !== 0 || u16(tail, endAt + 6) !== 0 || u16(tail, endAt + 8) !== count)
    throw new zipDamage("archives on several disks are not supported");
  if (count === 0xffff || size === 0xffffffff || offset === 0xffffffff) {
    const locatorAt = recordsAt - 20;
    const locator = locatorAt >= 0 ? await inner.read(locatorAt, 20) : null;
    if (!locator || u32(locator, 0) !== 0x07064b50) throw new zipDamage("no zip64 end locator");
    const at = u64(locator, 8);
    if (!(at <= locatorAt && locatorAt - at >= 56)) throw new zipDamage("zip64 end record out of place");
    const end64 = await inner.read(at, 56);
    if (u32(end64, 0) !== 0x06064b50) throw new zipDamage("no zip64 end record");
    if (u64(end64, 24) !== u64(end64, 32)) throw new zipDamage("archives on several disks are not supported");
    count = u64(end64, 32); size = u64(end64, 40); offset = u64(end64, 48);
    recordsAt = at;
  }
  if (!(offset <= recordsAt && size <= recordsAt - offset)) throw new zipDamage("central directory out of place");
  if (count > size / 46) throw new zipDamage("more entries counted than the central directory holds");
  if (size > limits.directoryBytes) throw new zipDamage(`central directory too large (${size} bytes)`);

  const dir = await inner.read(offset, size);
  const entries = [];
  const decoder = new TextDecoder();
  let p = 0;
  for (let i = 0; i < count; i++) {
    if (p + 46 > dir.length || u32(dir, p) !== 0x02014b50) throw new zipDamage(`central directory record ${i}`);
    const e = { flags: u16(dir, p + 8), method: u16(dir, p + 10), crc: u32(dir, p + 16),
                compressedSize: u32(dir, p + 20), size: u32(dir, p + 24), offset: u32(dir, p + 42),
                modified: null };
    const nameLength = u16(dir, p + 28), extraLength = u16(dir, p + 30), commentLength = u16(dir, p + 32);
    const dosTime = u16(dir, p + 12), dosDate = u16(dir, p + 14);
    const nameAt = p + 46, extraAt = nameAt + nameLength;
    p = extraAt + extraLength + commentLength;
    if (p > dir.length) throw new zipDamage(`central directory record ${i} runs past its end`);
    e.name = decoder.decode(dir.subarray(nameAt, extraAt));
    if (dosDate) {
      const t = Date.UTC(1980 + (dosDate >> 9), ((dosDate >> 5) & 15) - 1, dosDate & 31, dosTime >> 11,
                         (dosTime >> 5) & 63, (dosTime & 31) * 2);
      if (!Number.isNaN(t)) e.modified = t;
    }
    const big = [e.size === 0xffffffff, e.compressedSize === 0xffffffff, e.offset === 0xffffffff];
    let found64 = false;
    for (let x = extraAt; x + 4 <= extraAt + extraLength;) {
      const id = u16(dir, x), len = u16(dir, x + 2);
      const fieldAt = x + 4;
      x = fieldAt + len;
      if (x > extraAt + extraLength) break;
      if (id === 0x0001 && !found64) {
        found64 = true;
        let f = fieldAt;
        const next = () => { const v = f + 8 <= fieldAt + len ? u64(dir, f) : null; f += 8; return v; };
        if (big[0]) e.size = next();
        if (big[1]) e.compressedSize = next();
        if (big[2]) e.offset = next();
        if (e.size === null || e.compressedSize === null || e.offset === null)
          throw new zipDamage(`zip64 field too short for "${e.name}"`);
      } else if (id === 0x5455 && len >= 5 && (dir[fieldAt] & 1)) {
        e.modified = u32(dir, fieldAt + 1) * 1000;
      }
    }
    if (big.some(Boolean) && !found64) throw new zipDamage(`zip64 field missing for "${e.name}"`);
    entries.push(e);
  }
  const order = entries.map((_, i) => i).sort((a, b) => entries[a].offset - entries[b].offset);
  for (let k = 0; k < order.length; k++) {
    const e = entries[order[k]];
    const end = k + 1 < order.length ? entries[order[k + 1]].offset : offset;
    if (!(e.offset <= end && end - e.offset >= 30 && end - e.offset - 30 >= e.compressedSize))
      throw new zipDamage(`"${e.name}" overlaps the next entry or the central directory`);
    e.end = end;
  }
  return entries;
}

// Yields the entry's bytes piece by piece, decompressed, checked against its size and CRC-32
// as they pass; stops with an error at the first byte beyond the declared size.
async function* entryBytes(inner, e) {
  if (e.flags & 1) throw new Error(`"${e.name}" is encrypted`);
  if (e.method !== 0 && e.method !== 8)
    throw new Error(`"${e.name}" uses compression method ${e.method}, which is not supported`);
  if (e.method === 0 && e.compressedSize !== e.size) throw new zipDamage(`"${e.name}" is stored with two different sizes`);
  const header = await inner.read(e.offset, 30);
  if (!header || u32(header, 0) !== 0x04034b50) throw new zipDamage(`no local header for "${e.name}"`);
  const dataAt = e.offset + 30 + u16(header, 26) + u16(header, 28);
  if (!(dataAt <= e.end && e.end - dataAt >= e.compressedSize))
    throw new zipDamage(`"${e.name}" overlaps the next entry or the central directory`);

  const compressedPieces = async function* () {
    for (let done = 0; done < e.compressedSize;) {
      const n = Math.min(256 * 1024, e.compressedSize - done);
      yield await inner.read(dataAt + done, n);
      done += n;
    }
  };
  let source;
  if (e.method === 0) {
    source = compressedPieces();
  } else {
    const gen = compressedPieces();
    const input = new ReadableStream({
      async pull(controller) {
        const { value, done } = await gen.next();
        if (done) controller.close();
        else controller.enqueue(value);
      },
    });
    source = input.pipeThrough(new DecompressionStream("deflate-raw"));
  }
  let produced = 0, crc = 0;
  const reader = source.getReader ? source.getReader() : null;
  try {
    for (;;) {
      let value, done;
      try {
        ({ value, done } = reader ? await reader.read() : await source.next());
      } catch (err) {
        throw new zipDamage(`"${e.name}": compressed data is broken`);
      }
      if (done) break;
      produced += value.length;
      if (produced > e.size) throw new zipDamage(`"${e.name}" holds more data than its size`);
      crc = crc32(crc, value);
      yield value;
    }
  } finally {
    if (reader) reader.cancel().catch(() => {});
  }
  if (produced !== e.size) throw new zipDamage(`"${e.name}" is shorter than its size`);
  if (crc !== e.crc) throw new zipDamage(`"${e.name}" fails its CRC-32 check`);
}

// The first `limit` bytes of an entry, and whether there was more.
async function entryHead(inner, e, limit) {
  const parts = [];
  let n = 0;
  for await (const b of entryBytes(inner, e)) {
    const take = Math.min(b.length, limit - n);
    parts.push(b.subarray(0, take));
    n += take;
    if (n >= limit) return { bytes: concat(parts, n), cut: true };
  }
  return { bytes: concat(parts, n), cut: false };
}

function concat(parts, n) {
  const out = new Uint8Array(n);
  let at = 0;
  for (const p of parts) { out.set(p, at); at += p.length; }
  return out;
}

// The SHA-256 of the whole entry, streamed.
async function entrySHA256(inner, e) {
  const d = new digest(sha256);
  for await (const b of entryBytes(inner, e)) d.update(b);
  return hex(d.finish());
}

// Calls onLine with each line of a JSON Lines entry; a line longer than maxLine is skipped
// and counted, and reading ends after maxBytes, so one hostile entry cannot hold the tab.
async function entryLines(inner, e, onLine, maxLine = 1 << 20, maxBytes = 2 ** 31) {
  const decoder = new TextDecoder();
  let held = "", skipping = false, skipped = 0, read = 0;
  for await (const b of entryBytes(inner, e)) {
    read += b.length;
    if (read > maxBytes) return { skipped, cut: maxBytes };
    const parts = decoder.decode(b, { stream: true }).split("\n");
    for (let i = 0; i < parts.length - 1; i++) {
      const line = held + parts[i];
      held = "";
      if (skipping) { skipping = false; continue; }
      if (line.length > maxLine) { skipped++; continue; }
      onLine(line);
    }
    if (!skipping) {
      held += parts[parts.length - 1];
      if (held.length > maxLine) { held = ""; skipping = true; skipped++; }
    }
  }
  held += decoder.decode();
  if (held.trim() && !skipping) onLine(held);
  return { skipped, cut: 0 };
}
