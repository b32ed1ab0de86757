/*
 * Turns the text of one select statement into a SelectStatement, or into an error message that
 * carries a character position. parseSelect first cuts the whole text into tokens, then a
 * recursive descent parser walks them from left to right, so an unclosed quote is reported ahead
 * of a grammar error that comes earlier in the text. Conditions are stored bottom-up in one node
 * list, where operators refer to their operands by index. Names are not looked up here: a
 * statement that parses may still name a table or column that does not exist.
 */
#include "store/sqlstatement.h"

#include <algorithm>

namespace store {

namespace {

// Word and Identifier are kept apart because only a Word can act as a keyword: `[order]` in
// brackets is a plain name, while a bare `order` starts a clause.
struct Token {
    enum class Kind {
        Word,
        Identifier,
        String,
        Parameter,
        Star,
        Equal,
        LeftParen,
        RightParen,
        Semicolon,
        End
    };
    Kind kind = Kind::End;
    QString text;     // Word/Identifier: the name; String: the unquoted value; Parameter: the name
    int position = 0; // 1-based
};

// The position is filled in first and the text last, so a percent sign in text quoted from the
// statement is not taken for a placeholder.
QString syntaxError(int position, const QString& what)
{
    return QStringLiteral("数据库查询语法错误（第 %1 个字符）：%2").arg(position).arg(what);
}

// Digits are left out, so an unquoted number such as the 5 in `a = 5` ends in the
// unrecognised-character error. Values have to be quoted or given as parameters.
bool isWordStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isWordPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// On success the list ends with an End token, even for empty text; the parser relies on it to
// stop.
std::expected<std::vector<Token>, QString> tokenize(const QString& sql)
{
    std::vector<Token> tokens;
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (true) {
        while (i < n && sql[i].isSpace())
            ++i;
        // Taken after the spaces and before the token is consumed, so it names the token's first
        // character. `select * from T` gives 1, 8, 10 and 15, and 16 for End, one past the text.
        const int position = int(i) + 1;
        if (i == n) {
            tokens.push_back({Token::Kind::End, {}, position});
            return tokens;
        }
        const QChar c = sql[i];
        if (isWordStart(c)) {
            const qsizetype start = i;
            while (i < n && isWordPart(sql[i]))
                ++i;
            tokens.push_back({Token::Kind::Word, sql.mid(start, i - start), position});
        } else if (c == u'[') {
            // Access quotes names with brackets: [my column].
            const qsizetype close = sql.indexOf(u']', i + 1);
            if (close < 0)
                return std::unexpected(syntaxError(position, QStringLiteral("方括号没有结束")));
            if (close == i + 1)
                return std::unexpected(syntaxError(position, QStringLiteral("名称为空")));
            // The text between the brackets is taken as it stands, spaces included. The first ]
            // closes the name, so a name cannot contain one.
            tokens.push_back({Token::Kind::Identifier, sql.mid(i + 1, close - i - 1), position});
            i = close + 1;
        } else if (c == u'\'') {
            // A doubled quote inside the literal stands for one quote.
            QString value;
            ++i;
            while (true) {
                if (i == n)
                    return std::unexpected(
                        syntaxError(position, QStringLiteral("字符串缺少结束的单引号")));
                if (sql[i] == u'\'') {
                    // `'it''s'` gives it's, and `''''` gives a single quote. The length test comes
                    // first so that a quote at the very end of the statement closes the string
                    // without a look past the text.
                    if (i + 1 < n && sql[i + 1] == u'\'') {
                        value += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += sql[i++];
            }
            tokens.push_back({Token::Kind::String, value, position});
        } else if (c == u':') {
            // The name starts after the colon, but position still points at the colon. A digit may
            // come first here, so `:1` is a valid parameter.
            const qsizetype start = ++i;
            while (i < n && isWordPart(sql[i]))
                ++i;
            if (i == start)
                return std::unexpected(syntaxError(position, QStringLiteral("冒号后缺少参数名")));
            tokens.push_back({Token::Kind::Parameter, sql.mid(start, i - start), position});
        } else {
            Token::Kind kind;
            switch (c.unicode()) {
            case u'*':
                kind = Token::Kind::Star;
                break;
            case u'=':
                kind = Token::Kind::Equal;
                break;
            case u'(':
                kind = Token::Kind::LeftParen;
                break;
            case u')':
                kind = Token::Kind::RightParen;
                break;
            case u';':
                kind = Token::Kind::Semicolon;
                break;
            default:
                return std::unexpected(
                    syntaxError(position, QStringLiteral("无法识别的字符“%1”").arg(c)));
            }
            tokens.push_back({kind, QString(c), position});
            ++i;
        }
    }
}

// Parsing and evaluating recurse once per level of a condition, and an `a or b or c` chain
// nests one level per operator; the bound keeps a machine-made statement from exhausting the
// stack.
constexpr int MaxConditionDepth = 256;

// Each precedence level has its own method: orCondition calls andCondition, which calls
// notCondition, so OR binds loosest and NOT tightest. All of them share the cursor m_at and move
// it only past tokens they accept, which is why fail() can report the position of the token that
// did not fit. An instance parses one statement, as nothing resets its state.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

    std::expected<SelectStatement, QString> parse()
    {
        SelectStatement statement;
        if (!keyword("select"))
            return fail(QStringLiteral("应为 SELECT"));
        if (peek().kind != Token::Kind::Star)
            return fail(QStringLiteral("只支持 select *"));
        ++m_at;
        if (!keyword("from"))
            return fail(QStringLiteral("应为 FROM"));
        if (!name(statement.table, statement.tablePosition))
            return fail(QStringLiteral("应为表名"));
        if (keyword("where")) {
            auto root = orCondition(statement);
            if (!root)
                return std::unexpected(root.error());
            statement.root = *root;
        }
        if (keyword("order")) {
            if (!keyword("by"))
                return fail(QStringLiteral("应为 BY"));
            if (!name(statement.orderColumn, statement.orderPosition))
                return fail(QStringLiteral("应为列名"));
            if (keyword("desc"))
                statement.descending = true;
            else
                keyword("asc");
        }
        // One semicolon is accepted. A second one, or a WHERE after ORDER BY, is refused below as
        // leftover text.
        if (peek().kind == Token::Kind::Semicolon)
            ++m_at;
        if (peek().kind != Token::Kind::End)
            return fail(QStringLiteral("多余的内容“%1”").arg(peek().text));
        return statement;
    }

private:
    // Stays in range because no step moves past the End token.
    const Token& peek() const { return m_tokens[m_at]; }

    std::unexpected<QString> fail(const QString& what) const
    {
        return std::unexpected(syntaxError(peek().position, what));
    }

    // Consumes the token only on a match, so callers can try one word after another at the same
    // place.
    bool keyword(const char* word)
    {
        const Token& t = peek();
        if (t.kind != Token::Kind::Word
            || t.text.compare(QLatin1StringView(word), Qt::CaseInsensitive) != 0)
            return false;
        ++m_at;
        return true;
    }

    // Keeps `select * from where` from taking `where` as the table name. A column that really has
    // such a name must be written in brackets.
    bool isKeyword(const Token& t) const
    {
        static const char* const reserved[] = {"select", "from", "where", "order", "by",  "asc",
                                               "desc",   "and",  "or",    "not",   "like"};
        if (t.kind != Token::Kind::Word)
            return false;
        for (const char* word : reserved) {
            if (t.text.compare(QLatin1StringView(word), Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }

    // On false nothing is consumed and out and position are untouched, so the caller's fail()
    // still points at the offending token.
    bool name(QString& out, int& position)
    {
        const Token& t = peek();
        if (t.kind == Token::Kind::Identifier || (t.kind == Token::Kind::Word && !isKeyword(t))) {
            out = t.text;
            position = t.position;
            ++m_at;
            return true;
        }
        return false;
    }

    static ConditionNode logical(ConditionNode::Kind kind, int left, int right = -1)
    {
        ConditionNode node;
        node.kind = kind;
        node.left = left;
        node.right = right;
        return node;
    }

    // Appends the node and returns its index. Children must have been added before their parent,
    // because the depth is worked out from theirs. m_depths grows together with s.nodes, so one
    // index serves both.
    std::expected<int, QString> add(SelectStatement& s, ConditionNode node)
    {
        // A comparison has depth 1. In `a or b or c` the first OR gets 2 and the second 3, so a
        // flat chain of 256 comparisons just fits and the 257th is refused.
        int depth = 1;
        for (int child : {node.left, node.right}) {
            if (child >= 0)
                depth = std::max(depth, m_depths[child] + 1);
        }
        if (depth > MaxConditionDepth)
            return tooDeep();
        s.nodes.push_back(std::move(node));
        m_depths.push_back(depth);
        return int(s.nodes.size()) - 1;
    }

    std::unexpected<QString> tooDeep() const
    {
        return fail(QStringLiteral("条件嵌套超过 %1 层").arg(MaxConditionDepth));
    }

    // Builds a left-leaning tree. `a = '1' or b = '2' and c = '3'` stores the comparisons as nodes
    // 0, 1 and 2, the AND of 1 and 2 as node 3, and the OR of 0 and 3 as node 4, which becomes the
    // root.
    std::expected<int, QString> orCondition(SelectStatement& s)
    {
        auto left = andCondition(s);
        // left is tested first: after a failed add the loop ends without consuming another token,
        // and the error is returned.
        while (left && keyword("or")) {
            auto right = andCondition(s);
            if (!right)
                return right;
            left = add(s, logical(ConditionNode::Kind::Or, *left, *right));
        }
        return left;
    }

    std::expected<int, QString> andCondition(SelectStatement& s)
    {
        auto left = notCondition(s);
        while (left && keyword("and")) {
            auto right = notCondition(s);
            if (!right)
                return right;
            left = add(s, logical(ConditionNode::Kind::And, *left, *right));
        }
        return left;
    }

    std::expected<int, QString> notCondition(SelectStatement& s)
    {
        // Parentheses nest the parser without adding nodes, so they are counted here.
        if (m_nesting >= MaxConditionDepth)
            return tooDeep();
        ++m_nesting;
        auto result = nestedCondition(s);
        // Undone on failure too, since errors come back as values. The count is therefore the
        // number of calls open right now, not the number of conditions seen so far.
        --m_nesting;
        return result;
    }

    std::expected<int, QString> nestedCondition(SelectStatement& s)
    {
        // NOT takes the next operand only: in `not a = '1' and b = '2'` it covers a alone. Going
        // back through notCondition allows `not not` and counts each level.
        if (keyword("not")) {
            auto operand = notCondition(s);
            if (!operand)
                return operand;
            return add(s, logical(ConditionNode::Kind::Not, *operand));
        }
        if (peek().kind == Token::Kind::LeftParen) {
            ++m_at;
            auto inner = orCondition(s);
            if (!inner)
                return inner;
            if (peek().kind != Token::Kind::RightParen)
                return fail(QStringLiteral("缺少右括号"));
            ++m_at;
            // Parentheses leave no trace in the tree; the index of the inner condition is passed
            // on as it is.
            return inner;
        }
        ConditionNode node;
        if (!name(node.column, node.columnPosition))
            return fail(QStringLiteral("应为列名"));
        if (peek().kind == Token::Kind::Equal) {
            ++m_at;
            node.kind = ConditionNode::Kind::Equal;
        } else if (keyword("like")) {
            node.kind = ConditionNode::Kind::Like;
        } else {
            return fail(QStringLiteral("应为 = 或 LIKE"));
        }
        // The reference outlives the step of m_at below, because the token list does not change
        // during parsing.
        const Token& value = peek();
        if (value.kind != Token::Kind::String && value.kind != Token::Kind::Parameter)
            return fail(QStringLiteral("应为带引号的值或 :参数"));
        node.isParameter = value.kind == Token::Kind::Parameter;
        node.value = value.text;
        node.valuePosition = value.position;
        ++m_at;
        return add(s, std::move(node));
    }

    std::vector<Token> m_tokens;
    size_t m_at = 0;
    std::vector<int> m_depths; // per node: the levels of the subtree it heads
    int m_nesting = 0;
};

} // namespace

std::expected<SelectStatement, QString> parseSelect(const QString& sql)
{
    auto tokens = tokenize(sql);
    if (!tokens)
        return std::unexpected(tokens.error());
    return Parser(std::move(*tokens)).parse();
}

} // namespace store
