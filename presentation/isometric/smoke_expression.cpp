/*
 * Turns a line of text such as "a >= 2 and not b" into a tree once, then works out its value
 * against named values and four report dictionaries as often as asked. The constructor runs a
 * recursive-descent parser whose result is either a complete tree or null, and `evaluate` walks
 * that tree without changing it. Bad text is therefore found at construction, and evaluating it
 * yields null, which `truthy` reads as false. Operators bind from loosest to tightest as ";",
 * "or", "and", "not", comparison, "+" and "-", "*", unary "-".
 */
#include "presentation/isometric/smoke_expression.hpp"

#include <cctype>
#include <cstdlib>
#include <optional>

namespace qv {

// One tree node, which owns its operands through `args`. The kind fixes how many there are: none
// for Literal and Name, one for Not and Neg, three for If, two for the rest. `eval` indexes `args`
// by kind with no size check, so the parser must keep these counts.
struct SmokeExpression::Node {
    enum class Kind { Literal, Name, Source, Not, Neg, And, Or, Cmp, Add, Sub, Mul, Max, Min, If };
    Kind kind = Kind::Literal;
    std::string op;  // comparison operator, or the source's name
    Json literal;
    // For a Name, the key looked up in the values; for a Source, the key looked up inside the
    // dictionary that `op` selects.
    std::string name;
    std::vector<std::unique_ptr<Node>> args;
};

namespace {

using Node = SmokeExpression::Node;
using NodePtr = std::unique_ptr<Node>;

NodePtr make(Node::Kind kind) {
    auto node = std::make_unique<Node>();
    node->kind = kind;
    return node;
}

// Has one method for each precedence level, each calling the next tighter one for its operands.
// The read position only moves forward, so an instance serves for a single `parse`.
class Parser {
public:
    explicit Parser(std::string_view text) : _s(text) {}

    NodePtr parse() {
        NodePtr root = _sequence();
        _skip();
        // Leftover text is an error too: "a b" reads `a` as a full expression, stops before `b`
        // and gives null rather than half a condition.
        if (!_ok || _i != _s.size()) return nullptr;
        return root;
    }

private:
    void _skip() {
        while (_i < _s.size() && std::isspace(static_cast<unsigned char>(_s[_i])) != 0) ++_i;
    }
    // Consumes `token` if it comes next after white space and otherwise leaves it for another rule
    // to try. The token must not be empty, because its last character is inspected.
    bool _eat(std::string_view token) {
        _skip();
        if (_s.substr(_i, token.size()) != token) return false;
        // Words end at a word boundary.
        if (std::isalpha(static_cast<unsigned char>(token.back())) != 0 && _i + token.size() < _s.size()) {
            // Without this check a name such as "order" would be split into the operator "or" and
            // the name "der".
            const char next = _s[_i + token.size()];
            if (std::isalnum(static_cast<unsigned char>(next)) != 0 || next == '_') return false;
        }
        _i += token.size();
        return true;
    }
    // Callers pass operands unchecked; a null one marks the whole parse as failed here, so no
    // finished tree has a null child and `eval` can dereference freely.
    NodePtr _binary(Node::Kind kind, NodePtr a, NodePtr b) {
        if (a == nullptr || b == nullptr) {
            _ok = false;
            return nullptr;
        }
        NodePtr node = make(kind);
        node->args.push_back(std::move(a));
        node->args.push_back(std::move(b));
        return node;
    }
    // ";" means "and" but binds loosest, so "a or b; c" is (a or b) and c, whereas "a or b and c"
    // is a or (b and c). A trailing ";" fails, since an operand must follow.
    NodePtr _sequence() {
        NodePtr left = _or();
        while (_ok && _eat(";")) left = _binary(Node::Kind::And, std::move(left), _or());
        return left;
    }
    NodePtr _or() {
        NodePtr left = _and();
        while (_ok && _eat("or")) left = _binary(Node::Kind::Or, std::move(left), _and());
        return left;
    }
    NodePtr _and() {
        NodePtr left = _not();
        while (_ok && _eat("and")) left = _binary(Node::Kind::And, std::move(left), _not());
        return left;
    }
    // `token` then an operand of the same level, or the next level down.
    NodePtr _prefix(std::string_view token, Node::Kind kind, NodePtr (Parser::*same)(), NodePtr (Parser::*next)()) {
        if (!_eat(token)) return (this->*next)();
        // Recursing on the same level lets prefixes repeat, as in "not not a". As "not" sits above
        // comparison, "not a = b" negates the whole comparison; unary "-" sits below "*", so "-a *
        // b" is (-a) * b.
        NodePtr inner = (this->*same)();
        if (inner == nullptr) return _fail();
        NodePtr node = make(kind);
        node->args.push_back(std::move(inner));
        return node;
    }
    NodePtr _not() { return _prefix("not", Node::Kind::Not, &Parser::_not, &Parser::_cmp); }
    NodePtr _cmp() {
        NodePtr left = _sum();
        // Longer operators must come first: if ">" were tried before ">=", "a >= 1" would leave "=
        // 1" behind and the right operand would fail to parse.
        for (std::string_view op : {"!=", ">=", "<=", "=", ">", "<"}) {
            if (_ok && _eat(op)) {
                NodePtr node = _binary(Node::Kind::Cmp, std::move(left), _sum());
                if (node != nullptr) node->op = std::string(op);
                // Returns after one comparison, so comparisons do not chain: in "a < b < c" the
                // second "<" stays unread and `parse` rejects the text.
                return node;
            }
        }
        return left;
    }
    NodePtr _product() {
        NodePtr left = _unary();
        while (_ok && _eat("*")) left = _binary(Node::Kind::Mul, std::move(left), _unary());
        return left;
    }
    // Folding into `left` makes the operators left-associative: 10 - 3 - 2 becomes (10 - 3) - 2 =
    // 5, not 10 - (3 - 2) = 9.
    NodePtr _sum() {
        NodePtr left = _product();
        while (_ok) {
            if (_eat("+")) {
                left = _binary(Node::Kind::Add, std::move(left), _product());
            } else if (_eat("-")) {
                left = _binary(Node::Kind::Sub, std::move(left), _product());
            } else {
                break;
            }
        }
        return left;
    }
    NodePtr _unary() { return _prefix("-", Node::Kind::Neg, &Parser::_unary, &Parser::_atom); }
    NodePtr _fail() {
        _ok = false;
        return nullptr;
    }
    NodePtr _literal(Json value) {
        NodePtr node = make(Node::Kind::Literal);
        node->literal = std::move(value);
        return node;
    }
    // Reads a parenthesised, comma-separated list, possibly empty. An error may leave a partial
    // list, so the caller must test `_ok` before using it.
    std::vector<NodePtr> _args() {
        std::vector<NodePtr> out;
        if (!_eat("(")) {
            _ok = false;
            return out;
        }
        if (_eat(")")) return out;
        do {
            NodePtr arg = _sequence();
            if (arg == nullptr) {
                _ok = false;
                return out;
            }
            out.push_back(std::move(arg));
        } while (_eat(","));
        if (!_eat(")")) _ok = false;
        return out;
    }
    NodePtr _atom() {
        _skip();
        if (_i >= _s.size()) return _fail();
        const char c = _s[_i];
        if (c == '(') {
            ++_i;
            // Parentheses start again from the loosest level, so even ";" may appear inside them.
            NodePtr inner = _sequence();
            if (inner == nullptr || !_eat(")")) return _fail();
            return inner;
        }
        if (c == '"') {
            // The text runs to the next quote; there are no escapes, so it cannot contain a quote
            // itself.
            const std::size_t end = _s.find('"', _i + 1);
            if (end == std::string_view::npos) return _fail();
            std::string text(_s.substr(_i + 1, end - _i - 1));
            _i = end + 1;
            return _literal(std::move(text));
        }
        // Only the empty list can be written, possibly with space between the brackets.
        if (c == '[') {
            if (!_eat("[") || !_eat("]")) return _fail();
            return _literal(Json::array());
        }
        if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
            std::size_t j = _i;
            // A decimal point decides the type: "6" becomes an integer and "6.0" a real, which
            // later selects integer or real arithmetic. A sign is not part of the number; `_unary`
            // handles it.
            bool real = false;
            while (j < _s.size() && (std::isdigit(static_cast<unsigned char>(_s[j])) != 0 || _s[j] == '.')) {
                real = real || _s[j] == '.';
                ++j;
            }
            const std::string digits(_s.substr(_i, j - _i));
            _i = j;
            if (real) return _literal(std::strtod(digits.c_str(), nullptr));
            return _literal(static_cast<std::int64_t>(std::strtoll(digits.c_str(), nullptr, 10)));
        }
        if (std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_') {
            std::size_t j = _i;
            while (j < _s.size() && (std::isalnum(static_cast<unsigned char>(_s[j])) != 0 || _s[j] == '_')) ++j;
            const std::string word(_s.substr(_i, j - _i));
            _i = j;
            if (word == "true") return _literal(true);
            if (word == "false") return _literal(false);
            if (word == "FACTIONS") return _literal(SmokeExpression::LAUNCH_FACTION_COUNT);
            _skip();
            // A word followed by "(" is a call, even with space between. Only the names and
            // argument counts tested below are accepted, so a misspelt function fails the parse
            // instead of evaluating to null.
            const bool call = _i < _s.size() && _s[_i] == '(';
            if (!call) {
                NodePtr node = make(Node::Kind::Name);
                node->name = word;
                return node;
            }
            std::vector<NodePtr> args = _args();
            if (!_ok) return nullptr;
            NodePtr node;
            if (word == "max" && args.size() == 2) {
                node = make(Node::Kind::Max);
            } else if (word == "min" && args.size() == 2) {
                node = make(Node::Kind::Min);
            } else if (word == "if" && args.size() == 3) {
                node = make(Node::Kind::If);
            } else if ((word == "hud" || word == "render" || word == "renderer" || word == "snapshot") &&
                       args.size() == 2 && args[0]->kind == Node::Kind::Literal && args[0]->literal.is_string()) {
                node = make(Node::Kind::Source);
                node->op = word;
                node->name = args[0]->literal.get<std::string>();
            } else {
                return _fail();
            }
            // Must follow the copy of the key above, since the move empties `args`. A Source keeps
            // both arguments, with its fallback at index 1.
            node->args = std::move(args);
            return node;
        }
        return _fail();
    }

    std::string_view _s;
    std::size_t _i = 0;
    // Once false it is never set back, which stops the operator loops and makes `parse` return
    // null.
    bool _ok = true;
};

bool is_num(const Json& v) { return v.is_number(); }
bool is_int(const Json& v) { return v.is_number_integer(); }
double real_of(const Json& v) { return v.is_number() ? v.get<double>() : 0.0; }
std::int64_t int_of(const Json& v) {
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number()) return static_cast<std::int64_t>(v.get<double>());
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    return 0;
}
// Null (an unknown name) counts as 0 in arithmetic and comparisons with numbers.
Json numeric(const Json& v) { return v.is_null() ? Json(0) : v; }

// The final return stands for "snapshot", the only other name the parser lets through. The pointer
// may be null, which `eval` checks for.
const Json* source_of(const std::string& name, const SmokeSources& sources) {
    if (name == "hud") return sources.hud;
    if (name == "render") return sources.render;
    if (name == "renderer") return sources.renderer;
    return sources.snapshot;
}

// Computes a node from its operands recursively. The result may be of any JSON type; only the
// logical operators and If's condition reduce operands to true or false.
Json eval(const Node& n, const SmokeValues& values, const SmokeSources& sources) {
    switch (n.kind) {
        case Node::Kind::Literal:
            return n.literal;
        case Node::Kind::Name: {
            const auto it = values.find(n.name);
            // An unknown name gives null instead of an error; arithmetic then reads it as 0 and
            // `truthy` as false.
            return it != values.end() ? it->second : Json();
        }
        case Node::Kind::Source: {
            const Json* dict = source_of(n.op, sources);
            if (dict != nullptr && dict->is_object()) {
                const auto it = dict->find(n.name);
                // A key stored as null counts as missing. So hud("x", 5) gives 5 when there is no
                // dictionary, no "x" or a null "x", but gives 0 when "x" holds 0.
                if (it != dict->end() && !it->is_null()) return *it;
            }
            return eval(*n.args[1], values, sources);
        }
        case Node::Kind::Not:
            return !SmokeExpression::truthy(eval(*n.args[0], values, sources));
        case Node::Kind::Neg: {
            const Json v = numeric(eval(*n.args[0], values, sources));
            return is_int(v) ? Json(-int_of(v)) : Json(-real_of(v));
        }
        case Node::Kind::And:
            // Stops at the first false operand, and the result is a flag, not the operand's own
            // value.
            return SmokeExpression::truthy(eval(*n.args[0], values, sources)) &&
                   SmokeExpression::truthy(eval(*n.args[1], values, sources));
        case Node::Kind::Or:
            return SmokeExpression::truthy(eval(*n.args[0], values, sources)) ||
                   SmokeExpression::truthy(eval(*n.args[1], values, sources));
        case Node::Kind::If:
            return SmokeExpression::truthy(eval(*n.args[0], values, sources)) ? eval(*n.args[1], values, sources)
                                                                              : eval(*n.args[2], values, sources);
        case Node::Kind::Add:
        case Node::Kind::Sub:
        case Node::Kind::Mul:
        case Node::Kind::Max:
        case Node::Kind::Min: {
            const Json a = numeric(eval(*n.args[0], values, sources));
            const Json b = numeric(eval(*n.args[1], values, sources));
            const auto apply = [&n](auto x, auto y) -> Json {
                switch (n.kind) {
                    case Node::Kind::Add: return x + y;
                    case Node::Kind::Sub: return x - y;
                    case Node::Kind::Mul: return x * y;
                    case Node::Kind::Max: return x > y ? x : y;
                    default: return x < y ? x : y;
                }
            };
            // Integers and flags stay in integer arithmetic, with true as 1: true + 2 is the
            // integer 3. One real operand moves both to real, so 2 * 1.5 is 3.0.
            const bool ints = (is_int(a) || a.is_boolean()) && (is_int(b) || b.is_boolean());
            if (ints) return apply(int_of(a), int_of(b));
            return apply(real_of(a), real_of(b));
        }
        case Node::Kind::Cmp: {
            Json a = eval(*n.args[0], values, sources);
            Json b = eval(*n.args[1], values, sources);
            const bool numbers = (is_num(a) || a.is_null()) && (is_num(b) || b.is_null());
            if (numbers) {
                a = numeric(a);
                b = numeric(b);
                const auto compare = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
                // Two integers are compared as integers, because a double cannot hold every 64-bit
                // value exactly. A mixed pair is compared as reals, so 5 = 5.0 holds.
                const int order = is_int(a) && is_int(b) ? compare(int_of(a), int_of(b)) : compare(real_of(a), real_of(b));
                if (n.op == "=") return order == 0;
                if (n.op == "!=") return order != 0;
                if (n.op == ">=") return order >= 0;
                if (n.op == "<=") return order <= 0;
                if (n.op == ">") return order > 0;
                return order < 0;
            }
            if (n.op == "=") return a == b;
            if (n.op == "!=") return a != b;
            return false;  // no order between texts, flags and numbers
        }
    }
    return Json();
}

}  // namespace

// The tree copies every name and text it needs, so `text` only has to live until the constructor
// returns.
SmokeExpression::SmokeExpression(std::string_view text) {
    _root = Parser(text).parse();
    _valid = _root != nullptr;
}
// The destructor and moves are defaulted here, where Node is a complete type, because the
// unique_ptr to the root needs that to delete the tree.
SmokeExpression::~SmokeExpression() = default;
SmokeExpression::SmokeExpression(SmokeExpression&&) noexcept = default;
SmokeExpression& SmokeExpression::operator=(SmokeExpression&&) noexcept = default;

Json SmokeExpression::evaluate(const SmokeValues& values, const SmokeSources& sources) const {
    if (_root == nullptr) return Json();
    return eval(*_root, values, sources);
}

// Only true and non-zero numbers count as true. Null, texts, lists and objects are all false, even
// when not empty, so a condition on a text needs an explicit comparison.
bool SmokeExpression::truthy(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer()) return value.get<std::int64_t>() != 0;
    if (value.is_number()) return value.get<double>() != 0.0;
    return false;
}

}  // namespace qv
