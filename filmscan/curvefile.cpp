/*
 * Saves a fitted curve as a JSON object and reads it back. Reading takes two stages: Parser turns
 * the text into a tree of Value, then parseCurveFile picks the members it needs by name and checks
 * their types, ranges and order. It fills a SavedCurve of its own and copies it to the caller's at
 * the end, so a refused text leaves the caller's curve alone and gives the reason in `why`. The
 * writer and the reader must keep to the same keys.
 */
#include "curvefile.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "channel.h"
#include "jsonwrite.h"
#include "numparse.h"

namespace filmscan {
namespace {

// The JSON this file needs: objects, strings, numbers, true, false, null.
// Arrays are refused, as no curve file holds one.
// An object's members are held by a type of their own: a pair of a string
// and a Value would need Value complete where the vector is declared.
struct Member;

// `kind` says which of the other fields counts: num, str or members. A boolean or null has nothing
// but its kind.
struct Value {
  enum Kind { object, string, number, boolean, null } kind = null;
  double num = 0.0;
  std::string str;
  std::vector<Member> members;

  const Value* find(const char* key) const;
};

struct Member {
  std::string first;
  Value second;
};

// Searches in file order, so the first of two equal keys wins. The pointer leads into `members`
// and holds only while the tree lives unchanged.
const Value* Value::find(const char* key) const {
  for (const auto& m : members)
    if (m.first == key) return &m.second;
  return nullptr;
}

// A recursive descent over one position, at_: a method that succeeds leaves it just past what it
// read, and a failure is passed straight up. The text is held by reference and must outlive the
// parser.
class Parser {
 public:
  explicit Parser(const std::string& text) : s_(text) {}

  bool document(Value& v) {
    if (!value(v, 0)) return false;
    // Skips a final newline before the test for the end, so only real text behind the value is
    // refused.
    blanks();
    return at_ == s_.size() || fail("text behind the object");
  }
  const std::string& why() const { return why_; }

 private:
  // Keeps the first reason, which lies nearest the cause, and counts bytes from 1. Returning false
  // lets callers write `return fail(...)`.
  bool fail(const char* what) {
    if (why_.empty()) why_ = std::string(what) + " at byte " + std::to_string(at_ + 1);
    return false;
  }
  // strchr also finds the terminating zero of its list, so without the test for '\0' a zero byte
  // in the text would pass as a blank.
  void blanks() {
    while (at_ < s_.size() && std::strchr(" \t\r\n", s_[at_]) != nullptr && s_[at_] != '\0') ++at_;
  }
  // Moves on only when the word matches, so several words can be tried in turn. It checks no word
  // end: for "truex" the caller trips over the x.
  bool literal(const char* word) {
    const std::size_t n = std::strlen(word);
    if (s_.compare(at_, n, word) != 0) return false;
    at_ += n;
    return true;
  }
  bool string(std::string& out) {
    if (at_ >= s_.size() || s_[at_] != '"') return fail("a string expected");
    ++at_;
    while (at_ < s_.size() && s_[at_] != '"') {
      char c = s_[at_++];
      // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would be
      // negative and be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return fail("a control character in a string");
      if (c == '\\') {
        if (at_ >= s_.size()) break;
        c = s_[at_++];
        const char* from = "\"\\/bfnrt";
        const char* to = "\"\\/\b\f\n\r\t";
        const char* p = std::strchr(from, c);
        if (c == '\0' || p == nullptr) return fail("an escape that this file does not use");
        c = to[p - from];
      }
      out.push_back(c);
    }
    if (at_ >= s_.size()) return fail("a string that does not end");
    ++at_;
    return true;
  }
  bool value(Value& v, int depth) {
    blanks();
    if (at_ >= s_.size()) return fail("the text ends where a value was expected");
    const char c = s_[at_];
    if (c == '{') {
      // Bounds the recursion on hostile or broken nesting: the outermost object has depth 0, so
      // eight levels pass and a ninth is refused.
      if (depth >= 8) return fail("objects nested too deep");
      ++at_;
      v.kind = Value::object;
      blanks();
      if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
      for (;;) {
        // A comma leads back here, where a key must follow, so {"a":1,} fails with "a string
        // expected".
        blanks();
        Member m;
        if (!string(m.first)) return false;
        blanks();
        if (at_ >= s_.size() || s_[at_] != ':') return fail("':' expected");
        ++at_;
        if (!value(m.second, depth + 1)) return false;
        v.members.push_back(std::move(m));
        blanks();
        if (at_ < s_.size() && s_[at_] == ',') {
          ++at_;
          continue;
        }
        if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
        return fail("',' or '}' expected");
      }
    }
    if (c == '"') {
      v.kind = Value::string;
      return string(v.str);
    }
    if (literal("true") || literal("false")) {
      v.kind = Value::boolean;
      return true;
    }
    if (literal("null")) {
      v.kind = Value::null;
      return true;
    }
    // Gathers every character a number may hold and leaves the judgement to readWholeReal. A '['
    // gives an empty token, which is how arrays are refused.
    const std::size_t start = at_;
    while (at_ < s_.size() && std::strchr("+-0123456789.eE", s_[at_]) != nullptr && s_[at_] != '\0') ++at_;
    const std::string token = s_.substr(start, at_ - start);
    if (token.empty() || !numparse::readWholeReal(token.c_str(), v.num)) {
      // Steps back so that the message names the byte where the token starts.
      at_ = start;
      return fail("a value that is not a number, string or object");
    }
    v.kind = Value::number;
    return true;
  }

  const std::string& s_;
  std::size_t at_ = 0;
  std::string why_;
};

// `out` is set even on failure, to null or to a value of the wrong kind, so callers may use it
// only after true. `where` ends the message, as in: no "low" in "range".
bool member(const Value& in, const char* key, Value::Kind kind, const Value*& out, std::string& why,
            const char* where) {
  out = in.find(key);
  if (out == nullptr || out->kind != kind) {
    why = std::string(out == nullptr ? "no " : "a wrong type of ") + "\"" + key + "\"" + where;
    return false;
  }
  return true;
}

bool number(const Value& in, const char* key, double& out, std::string& why, const char* where = "") {
  const Value* v = nullptr;
  if (!member(in, key, Value::number, v, why, where)) return false;
  out = v->num;
  return true;
}

// The index is the power of u. Writer and reader share the table, so a polynomial may have at most
// four coefficients.
constexpr const char* kPolyKeys[] = {"c0", "c1", "c2", "c3"};

}  // namespace

void writeCurveFile(FILE* out, const SavedCurve& saved) {
  const Curve& c = saved.curve;
  maps::JsonWriter json(out);
  json.text("curve", curveKindName(c.kind));
  json.text("channel", saved.channel.c_str());
  json.beginObject("background");
  json.number("level", saved.background.level);
  json.number("spread", saved.background.spread);
  json.endObject();
  json.beginObject("range");
  json.number("low", c.low);
  json.number("high", c.high);
  json.endObject();
  if (c.kind == CurveKind::monotone) {
    json.beginObject("knots");
    // Knots are named "1", "2" and so on, the names the reader looks up one by one.
    for (std::size_t k = 0; k < c.knotValue.size(); ++k) {
      json.beginObject(std::to_string(k + 1).c_str());
      json.number("value", c.knotValue[k]);
      json.number("pressure", c.knotPressure[k]);
      json.number("slope", c.knotSlope[k]);
      json.endObject();
    }
    json.endObject();
  } else {
    json.beginObject("coefficients");
    if (c.kind == CurveKind::linear) {
      json.number("slope", c.coef[0]);
      json.number("intercept", c.coef[1]);
    } else if (c.kind == CurveKind::power) {
      json.number("a", c.coef[0]);
      json.number("d0", c.coef[1]);
      json.number("b", c.coef[2]);
    } else {
      for (std::size_t k = 0; k < c.coef.size(); ++k) json.number(kPolyKeys[k], c.coef[k]);
    }
    json.endObject();
  }
  json.finish();
}

bool parseCurveFile(const std::string& text, SavedCurve& saved, std::string& why) {
  Value root;
  Parser parser(text);
  if (!parser.document(root)) {
    why = "not JSON (" + parser.why() + ")";
    return false;
  }
  if (root.kind != Value::object) {
    why = "not a JSON object";
    return false;
  }
  SavedCurve s;
  Curve& c = s.curve;
  const Value* v = nullptr;
  if (!member(root, "curve", Value::string, v, why, "")) return false;
  if (!parseCurveKind(v->str.c_str(), c.kind)) {
    why = "an unknown curve \"" + v->str + "\"";
    return false;
  }
  if (!member(root, "channel", Value::string, v, why, "")) return false;
  Channel channel;
  // Parsed only to check the name; the text itself is what is kept.
  if (!parseChannel(v->str.c_str(), channel)) {
    why = "an unknown channel \"" + v->str + "\"";
    return false;
  }
  s.channel = v->str;
  const Value* bg = nullptr;
  const Value* range = nullptr;
  // The order matters: each || stops at the first failure, so bg and range are dereferenced only
  // once member has set them.
  if (!member(root, "background", Value::object, bg, why, "") ||
      !number(*bg, "level", s.background.level, why, " in \"background\"") ||
      !number(*bg, "spread", s.background.spread, why, " in \"background\"") ||
      !member(root, "range", Value::object, range, why, "") ||
      !number(*range, "low", c.low, why, " in \"range\"") ||
      !number(*range, "high", c.high, why, " in \"range\""))
    return false;
  // The level is stored once in the file but needed twice, as the power curve takes its density
  // from the curve's own background.
  c.background = s.background.level;
  // Written as a negated condition so that a NaN, which fails every comparison, is refused as
  // well.
  if (!(c.low >= 0.0 && c.low < c.high && c.high <= 255.0)) {
    why = "a range that is not low < high within 0 to 255";
    return false;
  }
  if (!(s.background.level > 0.0 && s.background.level <= 255.0 && s.background.spread >= 0.0)) {
    why = "a background level outside 0 to 255 or a negative spread";
    return false;
  }
  if (c.kind == CurveKind::monotone) {
    const Value* knots = nullptr;
    if (!member(root, "knots", Value::object, knots, why, "")) return false;
    // Looks knots up by number, so their order in the file is free but a gap is not: "1" and "3"
    // alone fail for want of "2".
    for (std::size_t k = 0; k < knots->members.size(); ++k) {
      const std::string name = std::to_string(k + 1);
      const Value* knot = nullptr;
      double value = 0.0, pressure = 0.0, slope = 0.0;
      const std::string where = " in knot " + name;
      if (!member(*knots, name.c_str(), Value::object, knot, why, " in \"knots\"") ||
          !number(*knot, "value", value, why, where.c_str()) ||
          !number(*knot, "pressure", pressure, why, where.c_str()) ||
          !number(*knot, "slope", slope, why, where.c_str()))
        return false;
      // Values must rise strictly, since two equal knots would leave a piece of zero width. The k
      // > 0 test keeps back() off an empty vector.
      if (value < c.low || value > c.high || (k > 0 && !(value > c.knotValue.back()))) {
        why = "knot " + name + " out of order or outside the range";
        return false;
      }
      c.knotValue.push_back(value);
      c.knotPressure.push_back(pressure);
      c.knotSlope.push_back(slope);
    }
    // The size is tested first because front() and back() need an element. The ends must equal low
    // and high exactly.
    if (c.knotValue.size() < 2 || c.knotValue.front() != c.low || c.knotValue.back() != c.high) {
      why = "knots that do not run from the range's low to its high";
      return false;
    }
  } else {
    const Value* coef = nullptr;
    if (!member(root, "coefficients", Value::object, coef, why, "")) return false;
    std::vector<const char*> keys;
    if (c.kind == CurveKind::linear) keys = {"slope", "intercept"};
    else if (c.kind == CurveKind::power) keys = {"a", "d0", "b"};
    else keys.assign(kPolyKeys, kPolyKeys + (c.kind == CurveKind::poly2 ? 3 : 4));
    // The order of `keys` fixes the order in coef, which Curve reads by position; other members in
    // the object are ignored.
    for (const char* key : keys) {
      double x = 0.0;
      if (!number(*coef, key, x, why, " in \"coefficients\"")) return false;
      c.coef.push_back(x);
    }
  }
  saved = s;
  return true;
}

}  // namespace filmscan
