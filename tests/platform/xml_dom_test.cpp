/*
 * Exercises the XML document and node wrapper end to end: building a tree, serialising it with
 * WholeText, loading bytes or UTF-16 strings, and saving to disk. XmlDocument creates XmlNode
 * handles. The handles share ownership of their nodes, so detached subtrees, removed children and
 * even a destroyed document stay usable through them. The fault-injection half arms one call kind
 * with InjectXmlFault, optionally after a skip count. It checks that the armed call reports
 * kXmlFailed and leaves the document text and the file system unchanged. The loading and saving
 * tests pin the encoding rules, parse-error reporting, the refusal to read external entities, and
 * the file mode of saved files.
 */
#include "platform/xml/xml_dom.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/scratch_dir.h"
#include "platform/text/text_codec.h"

namespace nvse::platform {
namespace {

using test::ReadWholeFile;
using test::TempFolder;
using test::WriteWholeFile;

// Each test starts from a fresh, empty document. ClearXmlFaults runs in both SetUp and TearDown
// because it takes no document argument, so a fault armed by one test must not carry over into the
// next.
class XmlDomTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ClearXmlFaults();
        // The status starts at kXmlFailed, so the assert below only passes if Create actually
        // wrote kXmlOk.
        XmlStatus status = kXmlFailed;
        doc_ = XmlDocument::Create(&status);
        ASSERT_EQ(status, kXmlOk);
        ASSERT_TRUE(doc_);
    }
    void TearDown() override { ClearXmlFaults(); }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only return from void
    // functions, and this helper returns the node.
    XmlNode Element(const std::u16string& name) {
        XmlStatus status = kXmlFailed;
        XmlNode node = doc_->CreateElement(name, &status);
        EXPECT_EQ(status, kXmlOk);
        EXPECT_TRUE(node);
        return node;
    }

    XmlNode TextElement(const std::u16string& name, const std::u16string& text) {
        XmlNode node = Element(name);
        EXPECT_EQ(node.SetText(text), kXmlOk);
        return node;
    }

    // Converts the serialised UTF-16 text to UTF-8 so the expectations can be written as narrow
    // literals.
    std::string Whole() {
        std::u16string text;
        EXPECT_EQ(doc_->WholeText(&text), kXmlOk);
        return Utf16ToUtf8(text);
    }

    std::unique_ptr<XmlDocument> doc_;
};

// Element text escapes < and & but leaves double quotes as they are. An element with empty text is
// written self-closing, as <Email/>. The int32 cast of 0x80004005 is 2147500037 − 4294967296 =
// −2147467259, and it is written as signed decimal.
TEST_F(XmlDomTest, BuildsTheDocumentTextExactly) {
    ASSERT_EQ(doc_->AppendDeclaration(), kXmlOk);
    XmlNode root = Element(u"RPN");
    XmlNode header = Element(u"SignonMsgsRq");
    ASSERT_EQ(header.SetAttribute(u"version", u"1"), kXmlOk);
    ASSERT_EQ(root.AppendChild(header), kXmlOk);
    XmlNode info = Element(u"ReportInfo");
    ASSERT_EQ(info.AppendChild(TextElement(u"Message", u"a<b & \"c\" \u00e9\u4e2d")), kXmlOk);
    ASSERT_EQ(info.AppendChild(TextElement(u"Email", u"")), kXmlOk);
    XmlNode code = Element(u"ErrorCode");
    ASSERT_EQ(code.SetTypedValue(static_cast<std::int32_t>(0x80004005u)), kXmlOk);
    ASSERT_EQ(info.AppendChild(code), kXmlOk);
    ASSERT_EQ(root.AppendChild(info), kXmlOk);
    ASSERT_EQ(doc_->AppendChild(root), kXmlOk);

    // The declaration and the root element each end with a newline. Nothing else in the tree adds
    // whitespace.
    EXPECT_EQ(Whole(),
              "<?xml version=\"1.0\"?>\n"
              "<RPN><SignonMsgsRq version=\"1\"/><ReportInfo>"
              "<Message>a&lt;b &amp; \"c\" \u00e9\u4e2d</Message><Email/>"
              "<ErrorCode>-2147467259</ErrorCode></ReportInfo></RPN>\n");
}

TEST_F(XmlDomTest, WithoutDeclarationTheTextHasNone) {
    ASSERT_EQ(doc_->AppendChild(TextElement(u"A", u"x")), kXmlOk);
    EXPECT_EQ(Whole(), "<A>x</A>\n");
}

// A declaration appended after the root is still written first. The second AppendDeclaration
// reports kXmlOk but adds no second declaration.
TEST_F(XmlDomTest, DeclarationStaysFirstAndIsNotDuplicated) {
    ASSERT_EQ(doc_->AppendChild(Element(u"A")), kXmlOk);
    ASSERT_EQ(doc_->AppendDeclaration(), kXmlOk);
    ASSERT_EQ(doc_->AppendDeclaration(), kXmlOk);
    EXPECT_EQ(Whole(), "<?xml version=\"1.0\"?>\n<A/>\n");
}

// Integers are written in plain signed decimal, including both int32 extremes. Floats are expected
// in their short form: 9.11f gives "9.11" rather than its longer binary expansion, and whole
// values such as 0.0f and 11.0f carry no fraction or exponent.
TEST_F(XmlDomTest, TypedValuesUseCanonicalText) {
    struct IntCase {
        std::int32_t value;
        const char16_t* text;
    };
    for (const IntCase& c :
         std::vector<IntCase>{{0, u"0"},
                              {42, u"42"},
                              {-1, u"-1"},
                              {static_cast<std::int32_t>(0x80004005u), u"-2147467259"},
                              {INT32_MAX, u"2147483647"},
                              {INT32_MIN, u"-2147483648"}}) {
        XmlNode node = Element(u"N");
        ASSERT_EQ(node.SetTypedValue(c.value), kXmlOk);
        EXPECT_EQ(node.Text(), c.text) << c.value;
    }
    struct FloatCase {
        float value;
        const char16_t* text;
    };
    for (const FloatCase& c : std::vector<FloatCase>{{9.11f, u"9.11"},
                                                     {0.0f, u"0"},
                                                     {1.0f, u"1"},
                                                     {-2.5f, u"-2.5"},
                                                     {0.1f, u"0.1"},
                                                     {11.0f, u"11"}}) {
        XmlNode node = Element(u"F");
        ASSERT_EQ(node.SetTypedValue(c.value), kXmlOk);
        EXPECT_EQ(node.Text(), c.text) << c.value;
    }
}

// Setting an existing attribute name replaces its value rather than adding a second attribute.
// Attributes are written in the order they were first set. Inside attribute values the double
// quote becomes &quot;, unlike in element text. An empty name or a name containing a space returns
// kXmlInvalidArgument.
TEST_F(XmlDomTest, AttributesAreSetReplacedAndEscaped) {
    XmlNode node = Element(u"E");
    ASSERT_EQ(node.SetAttribute(u"a", u"first"), kXmlOk);
    ASSERT_EQ(node.SetAttribute(u"a", u"x\"<&y"), kXmlOk);
    ASSERT_EQ(node.SetAttribute(u"n", static_cast<std::int32_t>(-7)), kXmlOk);
    ASSERT_EQ(doc_->AppendChild(node), kXmlOk);
    EXPECT_EQ(Whole(), "<E a=\"x&quot;&lt;&amp;y\" n=\"-7\"/>\n");
    EXPECT_EQ(node.SetAttribute(u"bad name", u"v"), kXmlInvalidArgument);
    EXPECT_EQ(node.SetAttribute(u"", u"v"), kXmlInvalidArgument);
}

TEST_F(XmlDomTest, InvalidElementNamesAreRefused) {
    for (const char16_t* name : {u"", u"1abc", u"a b", u"<x>"}) {
        // The status starts at kXmlOk so each expectation proves that CreateElement overwrote it.
        // A refused name yields a null handle, which converts to false.
        XmlStatus status = kXmlOk;
        XmlNode node = doc_->CreateElement(name, &status);
        EXPECT_EQ(status, kXmlInvalidArgument) << Utf16ToUtf8(name);
        EXPECT_FALSE(node);
    }
}

// SetText drops every existing child. The dropped child keeps its own text and can be appended
// again. It then follows the new text node, giving the mixed content <P>plain<C>inner</C></P>.
TEST_F(XmlDomTest, SetTextReplacesChildrenAndKeepsHandlesValid) {
    XmlNode parent = Element(u"P");
    XmlNode child = TextElement(u"C", u"inner");
    ASSERT_EQ(parent.AppendChild(child), kXmlOk);
    ASSERT_EQ(parent.SetText(u"plain"), kXmlOk);
    EXPECT_EQ(parent.Text(), u"plain");
    // The dropped child still works through its handle and can be used again.
    EXPECT_EQ(child.Text(), u"inner");
    ASSERT_EQ(doc_->AppendChild(parent), kXmlOk);
    ASSERT_EQ(parent.AppendChild(child), kXmlOk);
    EXPECT_EQ(Whole(), "<P>plain<C>inner</C></P>\n");
}

// Appending a node that already has a parent moves it. M ends up only under B, and A is left
// empty, so A is written self-closing and reports no child nodes.
TEST_F(XmlDomTest, AppendChildMovesANodeAttachedElsewhere) {
    XmlNode a = Element(u"A");
    XmlNode b = Element(u"B");
    XmlNode root = Element(u"R");
    XmlNode moved = TextElement(u"M", u"m");
    ASSERT_EQ(a.AppendChild(moved), kXmlOk);
    ASSERT_EQ(b.AppendChild(moved), kXmlOk);
    ASSERT_EQ(root.AppendChild(a), kXmlOk);
    ASSERT_EQ(root.AppendChild(b), kXmlOk);
    ASSERT_EQ(doc_->AppendChild(root), kXmlOk);
    EXPECT_EQ(Whole(), "<R><A/><B><M>m</M></B></R>\n");
    EXPECT_FALSE(a.HasChildNodes());
}

// Appending an ancestor to its descendant, appending a node to itself, and appending a null handle
// are all refused with kXmlInvalidArgument. A second document element is refused with some status
// other than kXmlOk, and the document keeps only the first.
TEST_F(XmlDomTest, AppendChildRefusesCyclesAndASecondDocumentElement) {
    XmlNode outer = Element(u"O");
    XmlNode inner = Element(u"I");
    ASSERT_EQ(outer.AppendChild(inner), kXmlOk);
    EXPECT_EQ(inner.AppendChild(outer), kXmlInvalidArgument);
    EXPECT_EQ(outer.AppendChild(outer), kXmlInvalidArgument);
    EXPECT_EQ(outer.AppendChild(XmlNode()), kXmlInvalidArgument);

    ASSERT_EQ(doc_->AppendChild(outer), kXmlOk);
    EXPECT_NE(doc_->AppendChild(Element(u"Second")), kXmlOk);
    EXPECT_EQ(Whole(), "<O><I/></O>\n");
}

// Create also accepts a null status pointer. A node made by another document is refused both by
// the document and by an element of this document.
TEST_F(XmlDomTest, NodesFromAnotherDocumentAreRefused) {
    auto other = XmlDocument::Create(nullptr);
    ASSERT_TRUE(other);
    XmlNode foreign = other->CreateElement(u"F", nullptr);
    EXPECT_EQ(doc_->AppendChild(foreign), kXmlInvalidArgument);
    EXPECT_EQ(Element(u"A").AppendChild(foreign), kXmlInvalidArgument);
}

// RemoveChild detaches the whole subtree, and the subtree keeps its own children. Removing it a
// second time, or asking a node to remove something that is not its child, returns
// kXmlInvalidArgument and changes nothing.
TEST_F(XmlDomTest, RemovedChildStaysUsableThroughItsHandle) {
    XmlNode root = Element(u"R");
    XmlNode keep = TextElement(u"K", u"k");
    XmlNode removed = Element(u"X");
    ASSERT_EQ(removed.AppendChild(TextElement(u"Deep", u"d")), kXmlOk);
    ASSERT_EQ(root.AppendChild(keep), kXmlOk);
    ASSERT_EQ(root.AppendChild(removed), kXmlOk);
    ASSERT_EQ(doc_->AppendChild(root), kXmlOk);

    ASSERT_EQ(root.RemoveChild(removed), kXmlOk);
    EXPECT_EQ(Whole(), "<R><K>k</K></R>\n");
    EXPECT_EQ(removed.Text(), u"d");
    EXPECT_EQ(removed.FirstChild().Name(), u"Deep");
    // Not a child (any more): refused without harm.
    EXPECT_EQ(root.RemoveChild(removed), kXmlInvalidArgument);
    EXPECT_EQ(keep.RemoveChild(root), kXmlInvalidArgument);
    // It can be attached again.
    ASSERT_EQ(keep.AppendChild(removed), kXmlOk);
    EXPECT_EQ(Whole(), "<R><K>k<X><Deep>d</Deep></X></K></R>\n");
}

// Only the innermost handle survives the block, yet Top, Middle and Deep stay valid. Equality
// compares the node, not the handle object. Appending copy to the document moves Deep out of
// Middle, so the output holds Deep alone.
TEST_F(XmlDomTest, HandlesToADetachedTreeKeepItAliveTogether) {
    // Under ASan this also proves that the tree is freed exactly once, by the last handle.
    XmlNode deep;
    {
        XmlNode top = Element(u"Top");
        XmlNode middle = Element(u"Middle");
        deep = TextElement(u"Deep", u"value");
        ASSERT_EQ(middle.AppendChild(deep), kXmlOk);
        ASSERT_EQ(top.AppendChild(middle), kXmlOk);
    }
    EXPECT_EQ(deep.Text(), u"value");
    XmlNode copy = deep;
    EXPECT_TRUE(copy == deep);
    deep = XmlNode();
    EXPECT_EQ(copy.Name(), u"Deep");
    ASSERT_EQ(doc_->AppendChild(copy), kXmlOk);
    EXPECT_EQ(Whole(), "<Deep>value</Deep>\n");
}

// Destroying the XmlDocument object does not invalidate node handles, whether attached or loose.
// Text concatenates every descendant text node, so after the append R reads "r" + "l" = "rl".
TEST_F(XmlDomTest, HandlesOutliveTheDocumentObject) {
    XmlNode root = TextElement(u"R", u"r");
    XmlNode loose = TextElement(u"L", u"l");
    ASSERT_EQ(doc_->AppendChild(root), kXmlOk);
    doc_.reset();
    EXPECT_EQ(root.Text(), u"r");
    EXPECT_EQ(loose.Text(), u"l");
    EXPECT_EQ(root.AppendChild(loose), kXmlOk);
    EXPECT_EQ(root.Text(), u"rl");
}

// Two separate walks return handles that compare equal because they reach the same node. After the
// node is removed and the other handle is dropped, first still keeps it alive.
TEST_F(XmlDomTest, TwoHandlesFromWalkingAreTheSameNode) {
    ASSERT_EQ(doc_->LoadBytes("<a><b/><c/></a>"), kXmlOk);
    XmlNode first = doc_->DocumentElement().FirstChild();
    XmlNode again = doc_->DocumentElement().FirstChild();
    EXPECT_TRUE(first == again);
    EXPECT_FALSE(first == first.NextSibling());
    ASSERT_EQ(doc_->DocumentElement().RemoveChild(first), kXmlOk);
    again = XmlNode();
    EXPECT_EQ(first.Name(), u"b");
}

// ---- fault injection

struct FaultCase {
    const char* name;
    XmlCall call;
};

class XmlFaultTest : public XmlDomTest, public ::testing::WithParamInterface<FaultCase> {
  protected:
    // Performs one call of the given kind on a prepared document and returns its status.
    XmlStatus Perform(XmlCall call) {
        // Every case acts on the state built by Prepare. Failed document creation counts as
        // kXmlFailed even when Create left the status at kXmlOk, so a null result is never
        // reported as success.
        switch (call) {
            case XmlCall::kCreateDocument: {
                XmlStatus status = kXmlOk;
                auto created = XmlDocument::Create(&status);
                return created ? status : (status == kXmlOk ? kXmlFailed : status);
            }
            case XmlCall::kAppendDeclaration:
                return doc_->AppendDeclaration();
            case XmlCall::kCreateElement: {
                XmlStatus status = kXmlOk;
                doc_->CreateElement(u"N", &status);
                return status;
            }
            case XmlCall::kSetText:
                return root_.SetText(u"changed");
            case XmlCall::kSetTypedValue:
                return root_.SetTypedValue(std::int32_t{5});
            case XmlCall::kSetAttribute:
                return root_.SetAttribute(u"a", u"changed");
            case XmlCall::kAppendChild:
                return root_.AppendChild(spare_);
            case XmlCall::kRemoveChild:
                return root_.RemoveChild(child_);
            case XmlCall::kParseErrorCode: {
                std::int32_t code = -1;
                return doc_->ParseErrorCode(&code);
            }
            case XmlCall::kWholeText: {
                std::u16string text;
                return doc_->WholeText(&text);
            }
            case XmlCall::kSave:
                return doc_->Save(dir_ / "saved.xml");
            case XmlCall::kLoad:
                return doc_->LoadBytes("<Other/>");
            case XmlCall::kNodeType: {
                XmlNodeType type{};
                return root_.Type(&type);
            }
        }
        // Only reached for an XmlCall value outside the cases listed above.
        return kXmlFailed;
    }

    // Builds R with text "t", attribute a and child C, and attaches R to the document so WholeText
    // covers every node the calls touch. S is left unattached for the AppendChild case, and C is
    // the target for RemoveChild.
    void Prepare() {
        root_ = TextElement(u"R", u"t");
        child_ = Element(u"C");
        spare_ = Element(u"S");
        ASSERT_EQ(root_.AppendChild(child_), kXmlOk);
        ASSERT_EQ(root_.SetAttribute(u"a", u"v"), kXmlOk);
        ASSERT_EQ(doc_->AppendChild(root_), kXmlOk);
    }

    TempFolder dir_;
    XmlNode root_, child_, spare_;
};

// The armed call must return kXmlFailed. Faults are then cleared so the WholeText comparison and
// the retry are not themselves failed. The unchanged text and the missing saved.xml show the
// failed call had no effect. The retry succeeds only because that is true: for example, C must
// still be R's child for RemoveChild to succeed again.
TEST_P(XmlFaultTest, InjectedFaultFailsOnceWithoutSideEffects) {
    Prepare();
    const std::string before = Whole();
    InjectXmlFault(GetParam().call);
    EXPECT_EQ(Perform(GetParam().call), kXmlFailed);
    ClearXmlFaults();  // WholeText below must not be the one that fails
    EXPECT_EQ(Whole(), before);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "saved.xml"));
    EXPECT_EQ(Perform(GetParam().call), kXmlOk);
}

// With a skip count of 1, the first call of the kind passes and the second fails. AppendChild and
// RemoveChild stop after two calls because the first, successful call already attached S or
// removed C, so a third call would not start from the prepared state.
TEST_P(XmlFaultTest, SkipLetsTheFirstCallsThrough) {
    Prepare();
    InjectXmlFault(GetParam().call, 1);
    // Two calls: the first goes through, the second fails; the one after that works again.
    if (GetParam().call == XmlCall::kRemoveChild || GetParam().call == XmlCall::kAppendChild) {
        EXPECT_EQ(Perform(GetParam().call), kXmlOk);
        EXPECT_EQ(Perform(GetParam().call), kXmlFailed);
        return;
    }
    EXPECT_EQ(Perform(GetParam().call), kXmlOk);
    EXPECT_EQ(Perform(GetParam().call), kXmlFailed);
    EXPECT_EQ(Perform(GetParam().call), kXmlOk);
}

// One instance per XmlCall kind. The case name becomes the test-name suffix.
INSTANTIATE_TEST_SUITE_P(
    EveryCallKind, XmlFaultTest,
    ::testing::Values(FaultCase{"CreateDocument", XmlCall::kCreateDocument},
                      FaultCase{"AppendDeclaration", XmlCall::kAppendDeclaration},
                      FaultCase{"CreateElement", XmlCall::kCreateElement},
                      FaultCase{"SetText", XmlCall::kSetText},
                      FaultCase{"SetTypedValue", XmlCall::kSetTypedValue},
                      FaultCase{"SetAttribute", XmlCall::kSetAttribute},
                      FaultCase{"AppendChild", XmlCall::kAppendChild},
                      FaultCase{"RemoveChild", XmlCall::kRemoveChild},
                      FaultCase{"ParseErrorCode", XmlCall::kParseErrorCode},
                      FaultCase{"WholeText", XmlCall::kWholeText},
                      FaultCase{"Save", XmlCall::kSave}, FaultCase{"Load", XmlCall::kLoad},
                      FaultCase{"NodeType", XmlCall::kNodeType}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// After the declaration fails, the output has no declaration line even though a root element is
// added later.
TEST_F(XmlDomTest, FailedDeclarationLeavesTheDocumentWithoutOne) {
    InjectXmlFault(XmlCall::kAppendDeclaration);
    EXPECT_EQ(doc_->AppendDeclaration(), kXmlFailed);
    ASSERT_EQ(doc_->AppendChild(Element(u"A")), kXmlOk);
    EXPECT_EQ(Whole(), "<A/>\n");
}

// A fault armed for SetText does not touch SetTypedValue. The failed SetText leaves the text at
// "1", the value the typed call wrote.
TEST_F(XmlDomTest, FaultOnlyHitsItsOwnKind) {
    InjectXmlFault(XmlCall::kSetText);
    XmlNode node = Element(u"N");
    EXPECT_EQ(node.SetTypedValue(std::int32_t{1}), kXmlOk);
    EXPECT_EQ(node.SetText(u"x"), kXmlFailed);
    EXPECT_EQ(node.Text(), u"1");
}

// ---- loading

TEST_F(XmlDomTest, LoadBytesHonoursTheDeclaredEncoding) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Produces UTF-16LE by putting a zero byte after each byte, behind an FF FE byte order mark.
    // This works because every byte of the source string is below 0x100, so the byte 0xE9 becomes
    // U+00E9.
    const std::string utf16Body = std::string("\xFF\xFE", 2) + [] {
        std::string out;
        for (char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?><T>\xE9</T>")) {
            out.push_back(c);
            out.push_back('\0');
        }
        return out;
    }();
    // Each case encodes é differently: ISO-8859-1 as the single byte E9, UTF-8 as C3 A9 with or
    // without a declaration, UTF-8 after an EF BB BF mark, and UTF-16 as E9 00.
    const std::vector<Case> cases = {
        {"latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><T>\xE9</T>"},
        {"utf8 declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><T>\xC3\xA9</T>"},
        {"utf8 by default", "<T>\xC3\xA9</T>"},
        {"utf8 with bom", "\xEF\xBB\xBF<T>\xC3\xA9</T>"},
        {"utf16 with bom", utf16Body},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(doc_->LoadBytes(c.bytes), kXmlOk) << c.name << ": " << doc_->ParseErrorReason();
        EXPECT_EQ(doc_->DocumentElement().Text(), u"\u00e9") << c.name;
        // The code starts at −1, so the expectation of 0 proves ParseErrorCode wrote it after a
        // good load.
        std::int32_t code = -1;
        ASSERT_EQ(doc_->ParseErrorCode(&code), kXmlOk);
        EXPECT_EQ(code, 0) << c.name;
    }
}

// The loaded declaration is kept as a processing-instruction node and is the document's first
// child. It is written back without its encoding because output is UTF-8. Single-quoted attributes
// come back double-quoted.
TEST_F(XmlDomTest, LoadedDocumentKeepsItsDeclarationAsANode) {
    ASSERT_EQ(doc_->LoadBytes("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<T a='1'>\xE9</T>"),
              kXmlOk);
    // Re-serialised as UTF-8, so the declaration names no other encoding.
    EXPECT_EQ(Whole(), "<?xml version=\"1.0\"?>\n<T a=\"1\">\u00e9</T>\n");
    XmlNodeType type{};
    ASSERT_EQ(doc_->AsNode().FirstChild().Type(&type), kXmlOk);
    EXPECT_EQ(type, XmlNodeType::kProcessingInstruction);
}

TEST_F(XmlDomTest, LoadStringRefusesADeclarationNamingAByteEncoding) {
    struct Case {
        const char16_t* text;
        bool loads;
    };
    // LoadString takes already decoded UTF-16 text. The text loads with no declaration, with a
    // declaration naming UTF-16 in any case or quoting, or with a leading U+FEFF. It is refused
    // when the declaration names UTF-8 or ISO-8859-1. Empty input, an unclosed element and bare
    // text also fail. Every failure gives kXmlParseFailed, a nonzero code, a reason, and no
    // document element.
    const std::vector<Case> cases = {
        {u"<a>\u00e9\u4e2d</a>", true},
        {u"<?xml version=\"1.0\"?><a>\u00e9\u4e2d</a>", true},
        {u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u00e9\u4e2d</a>", true},
        {u"<?xml version='1.0' encoding='utf-16' ?><a>\u00e9\u4e2d</a>", true},
        {u"\uFEFF<?xml version=\"1.0\"?><a>\u00e9\u4e2d</a>", true},
        {u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\u00e9\u4e2d</a>", false},
        {u"<?xml version=\"1.0\" encoding = 'utf-8'?><a>\u00e9\u4e2d</a>", false},
        {u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\u00e9\u4e2d</a>", false},
        {u"", false},
        {u"<a>", false},
        {u"text only", false},
    };
    for (const Case& c : cases) {
        const std::string label = Utf16ToUtf8(c.text);
        const XmlStatus status = doc_->LoadString(c.text);
        std::int32_t code = -1;
        ASSERT_EQ(doc_->ParseErrorCode(&code), kXmlOk);
        if (c.loads) {
            EXPECT_EQ(status, kXmlOk) << label << ": " << doc_->ParseErrorReason();
            EXPECT_EQ(code, 0) << label;
            EXPECT_EQ(doc_->DocumentElement().Text(), u"\u00e9\u4e2d") << label;
        } else {
            EXPECT_EQ(status, kXmlParseFailed) << label;
            EXPECT_NE(code, 0) << label;
            EXPECT_FALSE(doc_->ParseErrorReason().empty()) << label;
            EXPECT_FALSE(doc_->DocumentElement()) << label;
        }
    }
}

// The parser must print nothing to stderr, and its reason for <a><b></a> must contain "mismatch".
// Error state belongs to each document separately. A successful load resets it to code 0 with an
// empty reason, and loading empty bytes fails again.
TEST_F(XmlDomTest, ParseErrorsGiveTheParsersReasonQuietly) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(doc_->LoadBytes("<a><b></a>"), kXmlParseFailed);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "");
    std::int32_t code = 0;
    ASSERT_EQ(doc_->ParseErrorCode(&code), kXmlOk);
    EXPECT_NE(code, 0);
    EXPECT_NE(doc_->ParseErrorReason().find("mismatch"), std::string::npos)
        << doc_->ParseErrorReason();

    // A second document's state is its own.
    auto other = XmlDocument::Create(nullptr);
    ASSERT_EQ(other->ParseErrorCode(&code), kXmlOk);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(other->ParseErrorReason(), "");

    // The next good load clears the error.
    ASSERT_EQ(doc_->LoadBytes("<a/>"), kXmlOk);
    ASSERT_EQ(doc_->ParseErrorCode(&code), kXmlOk);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(doc_->ParseErrorReason(), "");

    EXPECT_EQ(doc_->LoadBytes(""), kXmlParseFailed);
    ASSERT_EQ(doc_->ParseErrorCode(&code), kXmlOk);
    EXPECT_NE(code, 0);
}

// Reloading replaces the document's tree, but the old root handle keeps the old tree alive.
// Because that tree counts as another document, appending it to the new root is refused.
TEST_F(XmlDomTest, ReloadLeavesOldHandlesWorking) {
    ASSERT_EQ(doc_->LoadBytes("<old>o</old>"), kXmlOk);
    XmlNode old = doc_->DocumentElement();
    ASSERT_EQ(doc_->LoadBytes("<new>n</new>"), kXmlOk);
    EXPECT_EQ(old.Text(), u"o");
    EXPECT_EQ(doc_->DocumentElement().Name(), u"new");
    // A node of the replaced document cannot be mixed into the new one.
    EXPECT_EQ(doc_->DocumentElement().AppendChild(old), kXmlInvalidArgument);
}

// Each input tries to pull in the side file's marker text through an internal entity, an external
// DTD, a parameter entity or a network entity. The DTD also tries to add a default attribute
// value. Either the load is refused, or neither the serialised text nor the root text contains the
// marker or the default, and nothing is printed to stderr.
TEST_F(XmlDomTest, NoExternalEntityOrDtdIsRead) {
    TempFolder dir;
    const std::string secretPath = dir / "secret.txt";
    WriteWholeFile(secretPath, "TOPSECRET");
    const std::string dtdPath = dir / "external.dtd";
    WriteWholeFile(dtdPath, "<!ATTLIST r planted CDATA \"FROMDTD\"><!ENTITY leak SYSTEM \"file://" +
                                secretPath + "\">");
    const std::vector<std::string> inputs = {
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secretPath + "\">]><r>A&x;B</r>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secretPath + "\">]><r>&x;</r>",
        "<!DOCTYPE r SYSTEM \"file://" + dtdPath + "\"><r>&leak;</r>",
        "<!DOCTYPE r SYSTEM \"" + dtdPath + "\"><r/>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + dtdPath + "\"> %p;]><r>&leak;</r>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"http://127.0.0.1:9/x\">]><r>&x;</r>",
    };
    for (const std::string& input : inputs) {
        testing::internal::CaptureStderr();
        const XmlStatus status = doc_->LoadBytes(input);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << input;
        if (status != kXmlOk) {
            continue;  // refusing the document is fine too
        }
        const std::string whole = Whole();
        EXPECT_EQ(whole.find("TOPSECRET"), std::string::npos) << input;
        EXPECT_EQ(whole.find("FROMDTD"), std::string::npos) << input;
        const std::string text = Utf16ToUtf8(doc_->DocumentElement().Text());
        EXPECT_EQ(text.find("TOPSECRET"), std::string::npos) << input;
    }
}

TEST_F(XmlDomTest, EntityDefinitionsAreNeverExpanded) {
    // Each level defines l<i> as ten references to l<i−1>. Fully expanded, l9 would be 10^9 copies
    // of "lol", which is 3 × 10^9 characters. The document must either be refused or left
    // unexpanded: no "lol" or "expanded" in the text, no children under the root's children, and
    // output under 2000 bytes.
    std::string laughs = "<!DOCTYPE l [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) {
            laughs += "&l" + std::to_string(i - 1) + ";";
        }
        laughs += "\">";
    }
    laughs += "]><l>&l9;</l>";
    const std::vector<std::string> inputs = {
        laughs,
        "<!DOCTYPE r [<!ENTITY small \"expanded\">]><r>a&small;b</r>",
    };
    for (const std::string& input : inputs) {
        if (doc_->LoadBytes(input) != kXmlOk) {
            continue;  // refusing the document is fine too
        }
        XmlNode root = doc_->DocumentElement();
        const std::u16string text = root.Text();
        EXPECT_EQ(text.find(u"lol"), std::u16string::npos);
        EXPECT_EQ(text.find(u"expanded"), std::u16string::npos);
        for (XmlNode child = root.FirstChild(); child; child = child.NextSibling()) {
            EXPECT_FALSE(child.HasChildNodes());
            EXPECT_EQ(child.Text().find(u"lol"), std::u16string::npos);
        }
        EXPECT_LT(Whole().size(), 2000u);
    }
}

// Walks depth first, visiting each node's children before its next sibling, with the lambda
// passing itself in for recursion. The expected type numbers are 7 for the declaration, 1 for
// elements, 3 for text and 8 for the comment. The document node's Text joins only the text nodes,
// "1" + "2", and leaves out the comment. A null handle has no first child, and Type on it returns
// kXmlInvalidArgument.
TEST_F(XmlDomTest, WalkingVisitsEveryNodeInDocumentOrder) {
    ASSERT_EQ(doc_->LoadBytes("<?xml version=\"1.0\"?><RPN><A>1<B>2</B></A><!--c--><C/></RPN>"),
              kXmlOk);
    std::vector<std::string> seen;
    // Depth first, children before the next sibling.
    auto walk = [&](auto& self, XmlNode node) -> void {
        for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
            XmlNodeType type{};
            ASSERT_EQ(child.Type(&type), kXmlOk);
            seen.push_back(std::to_string(static_cast<int>(type)) + ":" +
                           Utf16ToUtf8(child.Name()));
            if (child.HasChildNodes()) {
                self(self, child);
            }
        }
    };
    walk(walk, doc_->AsNode());
    EXPECT_EQ(seen, (std::vector<std::string>{"7:xml", "1:RPN", "1:A", "3:#text", "1:B", "3:#text",
                                              "8:#comment", "1:C"}));
    XmlNodeType type{};
    ASSERT_EQ(doc_->AsNode().Type(&type), kXmlOk);
    EXPECT_EQ(type, XmlNodeType::kDocument);
    EXPECT_EQ(doc_->AsNode().Text(), u"12");
    EXPECT_FALSE(XmlNode().FirstChild());
    EXPECT_EQ(XmlNode().Type(&type), kXmlInvalidArgument);
}

// ---- saving

TEST_F(XmlDomTest, SaveWritesTheSameTextAsUtf8PrivatelyAndNeverThroughALink) {
    TempFolder dir;
    ASSERT_EQ(doc_->AppendDeclaration(), kXmlOk);
    ASSERT_EQ(doc_->AppendChild(TextElement(u"R", u"\u00e9")), kXmlOk);
    const std::string path = dir / "Report.xml";
    ASSERT_EQ(doc_->Save(path), kXmlOk);
    EXPECT_EQ(ReadWholeFile(path), "<?xml version=\"1.0\"?>\n<R>\xC3\xA9</R>\n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::string target = dir / "target";
    WriteWholeFile(target, "untouched");
    const std::string link = dir / "link.xml";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(doc_->Save(link), kXmlFailed);
    EXPECT_EQ(ReadWholeFile(target), "untouched");
    EXPECT_EQ(doc_->Save(dir / "missing-folder/x.xml"), kXmlFailed);
}

}  // namespace
}  // namespace nvse::platform
