// The script parameter panel: the control each parameter gets, the value text it
// hands the script, the block's faults, values kept per script file, and the
// block found in the file as Python itself finds the module docstring.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDial>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTimeEdit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "gui/widget/widget_scriptparameter.h"
#include "gui/widget/widget_scriptui.h"
#include "gui_support.h"
#include "zu/app/app_python.h"

namespace zu::test {
namespace {

using ScriptParamControl = CoreTest;

// A control is chosen in two steps: both texts become enum values, then scriptparam_control weighs
// the wish against the type. A wish the type cannot follow falls back to that type's own control,
// so "string" with "slider" stays a text field and "decimal" with "slider" a spin box.
TEST_F(ScriptParamControl, TheTypeDecidesWhichAskedControlsAreFollowed) {
  const struct {
    const char* type;
    const char* ui;
    scriptparamui_t control;
  } cases[] = {
      {"", "", SCRIPTPARAMUI_Text},                    // nothing given: a text
      {"string", "list", SCRIPTPARAMUI_List},          {"string", "slider", SCRIPTPARAMUI_Text},
      {"colour", "list", SCRIPTPARAMUI_List},          // an unknown type is a string
      {"Integer", "slider", SCRIPTPARAMUI_Text},       // matched exactly: "Integer" is unknown
      {"integer", "", SCRIPTPARAMUI_SpinBox},          {"integer", "checkbox", SCRIPTPARAMUI_CheckBox},
      {"integer", "dial", SCRIPTPARAMUI_Dial},         {"integer", "button", SCRIPTPARAMUI_Button},
      {"integer", "datetime", SCRIPTPARAMUI_DateTime}, {"integer", "Slider", SCRIPTPARAMUI_SpinBox},
      {"decimal", "slider", SCRIPTPARAMUI_SpinBox},    {"decimal", "list", SCRIPTPARAMUI_List},
      {"decimal", "text", SCRIPTPARAMUI_Text},         {"boolean", "text", SCRIPTPARAMUI_CheckBox},
      {"time", "spinbox", SCRIPTPARAMUI_Time},         {"datetime", "", SCRIPTPARAMUI_DateTime},
      {"action", "text", SCRIPTPARAMUI_Button},
  };
  for (const auto& c : cases) {
    scriptparamtype_t type = scriptparamtype_from_text(text_t(c.type));
    // The replacement of an unrecognised type happens here, before the choice, so "colour" with
    // "list" is judged as a string and gets the list.
    if (type == SCRIPTPARAMTYPE_None) type = SCRIPTPARAMTYPE_String;
    EXPECT_EQ(scriptparam_control(type, scriptparamui_from_text(text_t(c.ui))), c.control) << c.type << " " << c.ui;
  }
}

// Gives a test its own script folder and a panel without a parent widget. Tests write a script,
// parse it into the panel, then look up the parameter widgets by name to drive or read them.
class ScriptUITest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    dir = make_temp_dir("gui_scriptui");
    panel = new ScriptUIWidget(nullptr);
  }
  // The reverse of SetUp: the panel goes while the base fixture is still up.
  void TearDown() override {
    delete panel;
    GuiTest::TearDown();
  }
  // The name may carry a folder, as in "a/shoot.py". A name used twice in one test overwrites the
  // earlier script.
  std::string script(const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    write_file(path, text);
    return path;
  }
  // Returns what parseScript returned: true even for a script with a broken block, false when the
  // file is absent. The result is kept in a local so that the path parts are freed before
  // returning.
  bool parse(const std::string& path) {
    pathparts_t p;
    pathparts_init(p);
    pathparts_set(p, text_t(path));
    const bool ok = panel->parseScript(p);
    pathparts_free(p);
    return ok;
  }
  // Exact, case-sensitive match; nullptr when the panel has no such parameter. Look the widget up
  // again after a parse instead of keeping the pointer, because parsing replaces the panel's
  // parameters.
  ScriptParameterWidget* parameter(const QString& name) {
    for (ScriptParameterWidget* p : panel->parameters())
      if (p->name() == name) return p;
    return nullptr;
  }
  // Names in panel order, so a comparison with an expected vector also catches a wrong order or a
  // duplicate.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const ScriptParameterWidget* p : panel->parameters()) out.push_back(p->name().toStdString());
    return out;
  }

  std::string dir;
  // Owned by the fixture and deleted in TearDown. A test that deletes it must put a new panel
  // here.
  ScriptUIWidget* panel = nullptr;
};

// All the cases go into one block and are parsed once, then compared by index, which also shows
// that the panel keeps the order of the block.
TEST_F(ScriptUITest, EveryControlShowsItsBlockAndGivesItsValueText) {
  const struct {
    // A value of the wrong JSON kind is not converted: the boolean given the number 1 stays off
    // and yields "0". A list value that matches no item, "zz", leaves the first item chosen.
    const char* json;
    const char* control;  // class name
    // The text handed to the script, after the control has rounded or clamped it. 1.256 at the
    // default two decimals gives 1.26, 99 with a maximum of 5 gives 5, and -1e30 ends at the
    // lowest 32-bit integer. Decimals are written with six significant digits, hence 12345678 as
    // 1.23457e+07. Times are seconds since midnight: 01:02:03 is 3600 + 120 + 3 = 3723.
    const char* value;
  } cases[] = {
      {R"({"name": "plain"})", "QLineEdit", ""},
      {R"({"name": "text", "value": "hello", "ui": "dial"})", "QLineEdit", "hello"},
      {R"({"name": "flag", "type": "integer", "ui": "checkbox", "value": true})", "QCheckBox", "1"},
      {R"({"name": "bool", "type": "boolean", "ui": "text", "value": 1})", "QCheckBox", "0"},
      {R"({"name": "dec", "type": "decimal", "ui": "slider", "value": 1.256})", "QDoubleSpinBox", "1.26"},
      {R"({"name": "dec4", "type": "decimal", "decimals": 4, "value": 1.2345})", "QDoubleSpinBox", "1.2345"},
      {R"({"name": "big", "type": "decimal", "decimals": 0, "value": 12345678})", "QDoubleSpinBox", "1.23457e+07"},
      {R"({"name": "int", "type": "integer", "min": -5, "max": 5, "value": 99, "prefix": "f/"})", "QSpinBox", "5"},
      {R"({"name": "intpart", "type": "integer", "value": 7.9})", "QSpinBox", "7"},
      {R"({"name": "huge", "type": "integer", "min": -1e30, "value": -1e30})", "QSpinBox", "-2147483648"},
      {R"({"name": "slider", "type": "integer", "ui": "slider", "min": "5", "max": 50, "value": 20})", "QSlider",
       "20"},
      {R"({"name": "sliderstr", "type": "integer", "ui": "slider", "max": "50", "value": 20})", "QSlider", "0"},
      {R"({"name": "dial", "type": "integer", "ui": "dial", "max": "50", "value": 70})", "QDial", "70"},
      {R"({"name": "time", "type": "time", "value": "01:02:03"})", "QTimeEdit", "3723"},
      {R"({"name": "hm", "type": "time", "value": "10:30"})", "QTimeEdit", "37800"},
      {R"({"name": "list", "ui": "list", "items": ["a", "b", 3], "value": "zz"})", "QComboBox", "a"},
      {R"({"name": "pick", "type": "decimal", "ui": "list", "items": ["0.5", "1"], "value": "1"})", "QComboBox", "1"},
      {R"({"name": "empty", "ui": "list"})", "QComboBox", ""},
      {R"({"name": "go", "type": "action", "value": "Go now"})", "QPushButton", "Go now"},
  };
  std::string block = R"({"name": "Controls", "ui": [)";
  // c is a reference into the array, so its address tells whether it is the last case. The last
  // one gets no comma, since JSON does not allow one before the closing bracket.
  for (const auto& c : cases) block += std::string(c.json) + (&c == std::end(cases) - 1 ? "" : ",\n");
  ASSERT_TRUE(parse(script("controls.py", "\"\"\"" + block + "]}\"\"\"\n")));
  // This must stop the test on a mismatch, because the loop below indexes the panel's parameters
  // by case number.
  ASSERT_EQ(panel->parameters().size(), int(std::size(cases))) << log.dump();
  for (int i = 0; i < int(std::size(cases)); ++i) {
    const ScriptParameterWidget* p = panel->parameters()[i];
    EXPECT_STREQ(p->control()->metaObject()->className(), cases[i].control) << cases[i].json;
    EXPECT_EQ(p->value().toStdString(), cases[i].value) << cases[i].json;
    // Without an "enable" key a parameter counts as enabled.
    EXPECT_TRUE(p->isParameterEnabled());
    EXPECT_EQ(p->title(), p->name());  // no "label"
  }
  EXPECT_EQ(parameter("int")->findChild<QSpinBox*>()->prefix(), "f/");
  EXPECT_EQ(parameter("int")->findChild<QSpinBox*>()->minimum(), -5);
  EXPECT_EQ(parameter("slider")->findChild<QSlider*>()->minimum(), 0);  // "5" is no number
  EXPECT_EQ(parameter("slider")->findChild<QSlider*>()->maximum(), 50);
  // For a slider the string "50" reads as 0, which leaves the range 0 to 0 and turns the value 20
  // into the "0" expected in the table.
  EXPECT_EQ(parameter("sliderstr")->findChild<QSlider*>()->maximum(), 0);
  EXPECT_EQ(parameter("dial")->findChild<QDial*>()->maximum(), 100);  // the dial ignores "50"
  EXPECT_EQ(parameter("dec")->findChild<QDoubleSpinBox*>()->text(), "1.26");
  EXPECT_EQ(parameter("bool")->findChild<QCheckBox*>()->text(), "Enable");
  // The slider's and the dial's labels show their values, above and below.
  for (const char* name : {"slider", "dial"}) {
    const QWidget* control = parameter(name)->control();
    const QLabel* label = parameter(name)->findChild<QLabel*>();
    const QLayout* holder = control->parentWidget()->layout();
    // A lower index in the vertical layout means higher on screen: the slider's label comes before
    // its control, the dial's after it.
    EXPECT_EQ(holder->indexOf(const_cast<QLabel*>(label)) < holder->indexOf(const_cast<QWidget*>(control)),
              std::string(name) == "slider");
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
  }
  EXPECT_EQ(parameter("slider")->findChild<QLabel*>()->text(), "20");
  EXPECT_EQ(parameter("slider")->findChild<QSlider*>()->tickPosition(), QSlider::TicksAbove);
  QDial* dial = parameter("dial")->findChild<QDial*>();
  EXPECT_TRUE(dial->notchesVisible());
  // The label has to follow later changes of the dial too, not just show the value from the block.
  dial->setValue(42);
  EXPECT_EQ(parameter("dial")->findChild<QLabel*>()->text(), "42");
  const QComboBox* list = parameter("list")->findChild<QComboBox*>();
  EXPECT_EQ(list->count(), 3);
  // The number 3 keeps its place in the list as an empty entry, so the count is still three.
  EXPECT_EQ(list->itemText(2), "");  // an item that is no string
  EXPECT_FALSE(list->isEditable());
  const QTimeEdit* time = parameter("time")->findChild<QTimeEdit*>();
  EXPECT_EQ(time->displayFormat(), "hh:mm:ss");
  // The arrows of the time field step the current section, so they change the seconds first.
  EXPECT_EQ(time->currentSection(), QDateTimeEdit::SecondSection);
  EXPECT_EQ(time->toolTip(), "Time in Hour:Minute:Second");

  // The spy must be connected before the click. The signal carries the parameter's name, "go", and
  // not the button text "Go now".
  QSignalSpy actions(panel, &ScriptUIWidget::runAction);
  parameter("go")->findChild<QPushButton*>()->click();
  ASSERT_EQ(actions.size(), 1);
  EXPECT_EQ(actions[0][0].toString(), "go");
  EXPECT_TRUE(log.contains("script action triggered: go", LOGLEVEL_Info));
  // One log line per parameter; the count holds because this test parses a single script.
  EXPECT_EQ(log.count("added UI for parameter: "), std::size(cases));
}

TEST_F(ScriptUITest, TimesGiveSecondsAndComeBackFromThem) {
  ASSERT_TRUE(parse(script("times.py", R"("""{"ui": [{"name": "t", "type": "time"},
      {"name": "d", "type": "datetime", "value": "Thu Jan 1 00:01:40 1970"},
      {"name": "late", "type": "datetime", "value": "Sun Feb 7 06:28:16 2106"},
      {"name": "bad", "type": "time", "value": "25:99"}]}""")")));
  // Local time at the epoch: where local time is UTC, both start at midnight.
  const s64 offset = QDateTime::fromSecsSinceEpoch(0).offsetFromUtc();
  // Adding a day before the modulo keeps the result within 0 to 86399 for zones west of UTC: an
  // offset of -18000 gives 68400, which is 19:00.
  const s64 midnight_local = (86400 + offset) % 86400;
  EXPECT_EQ(parameter("t")->value().toLongLong(), midnight_local);
  // "25:99" is no valid time, so the control starts as if no value had been given.
  EXPECT_EQ(parameter("bad")->value().toLongLong(), midnight_local);
  EXPECT_EQ(parameter("d")->value().toLongLong(), 100 - offset);
  // Seconds since 1970 as an unsigned 32-bit number: 2^32 wraps to 0.
  const s64 late_offset = QDateTime(QDate(2106, 2, 7), QTime(6, 28, 16)).offsetFromUtc();
  // The cast repeats the 32-bit wrap: with an offset of 0 the result is 0, with -18000 it is
  // 18000, and with 3600 it is 4294963696.
  EXPECT_EQ(parameter("late")->value().toLongLong(), s64(u32(-late_offset)));
  // setValue takes the on/off state and the value text, the same text form that value() returns,
  // so a value survives the round trip.
  parameter("t")->setValue(true, "3723");
  EXPECT_EQ(parameter("t")->findChild<QTimeEdit*>()->time(), QTime(1, 2, 3));
  EXPECT_EQ(parameter("t")->value(), "3723");
  parameter("d")->setValue(true, "1700000000");
  EXPECT_EQ(parameter("d")->value(), "1700000000");
  // Text that is no number sets the control to second 0 rather than leaving the earlier date in
  // place.
  parameter("d")->setValue(true, "not a number");
  EXPECT_EQ(parameter("d")->value(), "0");
  // A new date-time starts at the current hour.
  ASSERT_TRUE(parse(script("now.py", R"("""{"ui": [{"name": "now", "type": "datetime"}]}""")")));
  const QDateTime shown = parameter("now")->findChild<QDateTimeEdit*>()->dateTime();
  EXPECT_EQ(shown.time().minute(), 0);
  EXPECT_EQ(shown.time().second(), 0);
  // The start of the current hour lies less than 3600 seconds back; the extra minute allows for
  // the time that passes between the parse and this check.
  EXPECT_LE(std::llabs(shown.secsTo(QDateTime::currentDateTime())), 3600 + 60);
  EXPECT_EQ(parameter("now")->findChild<QDateTimeEdit*>()->displayFormat(), "d MMM yy hh:mm:ss");
}

// The presence of "enable" gives the group its on/off box, and JSON false alone switches it off:
// the number 0 for c adds the box but leaves the parameter on.
TEST_F(ScriptUITest, GroupsTakeLabelDescriptionAndTheirOnOffBox) {
  ASSERT_TRUE(parse(script("groups.py", R"("""{"name": "Groups", "description": "All kinds",
      "autorun": true, "ui": [
      {"name": "a", "label": "Exposure", "description": "Seconds <b>open</b>"},
      {"name": "b", "enable": false},
      {"name": "c", "enable": 0},
      {"name": "d", "description": 5}]}""")")));
  EXPECT_EQ(panel->name(), "Groups");
  EXPECT_EQ(panel->description(), "All kinds");
  EXPECT_TRUE(panel->isAutorun());
  EXPECT_EQ(parameter("a")->title(), "Exposure");
  const QList<QLabel*> labels = parameter("a")->findChildren<QLabel*>();
  // A text parameter holds no other QLabel than its description; the title belongs to the group
  // itself.
  ASSERT_EQ(labels.size(), 1);
  // The description goes into the rich text unescaped, so markup written in the script takes
  // effect inside the italics.
  EXPECT_EQ(labels[0]->text(), "<i>Seconds <b>open</b></i>");
  EXPECT_TRUE(labels[0]->wordWrap());
  EXPECT_EQ(labels[0]->textFormat(), Qt::RichText);
  EXPECT_FALSE(parameter("a")->isCheckable());
  EXPECT_TRUE(parameter("b")->isCheckable());
  EXPECT_FALSE(parameter("b")->isChecked());
  EXPECT_FALSE(parameter("b")->isParameterEnabled());
  EXPECT_TRUE(parameter("c")->isCheckable());
  EXPECT_TRUE(parameter("c")->isParameterEnabled());
  // A description that is no string still makes a label, with nothing between the tags.
  EXPECT_EQ(parameter("d")->findChild<QLabel*>()->text(), "<i></i>");
  // The operator switches b on: it counts from now.
  parameter("b")->setChecked(true);
  EXPECT_TRUE(parameter("b")->isParameterEnabled());
}

// A fault in the block costs the parameters, not the script: parse still succeeds. Entries are
// judged singly, so an entry without a usable name is skipped and the valid "a" after it is kept.
TEST_F(ScriptUITest, BrokenOrMissingBlocksLeaveARunnableScriptWithoutParameters) {
  const struct {
    const char* source;
    std::vector<std::string> names;
  } cases[] = {
      {"print('no block')\n", {}},
      {"\"\"\"\"\"\"\nprint(1)\n", {}},
      {"\"\"\"{\"ui\": [{\"name\": \"a\",]}\"\"\"", {}},       // not JSON
      {"\"\"\"[{\"name\": \"a\"}]\"\"\"", {}},                 // a root array has no keys
      {"\"\"\"{\"ui\": \"a\"}\"\"\"", {}},                     // "ui" neither array nor object
      {"\"\"\"{\"UI\": [{\"name\": \"a\"}]}\"\"\"", {}},       // keys are matched exactly
      {"\"\"\"{\"ui\": [{\"name\": \"\"}, {\"label\": \"x\"}, 3, {\"name\": 4}, {\"name\": \"a\"}]}\"\"\"", {"a"}},
      {"\"\"\"{\"ui\": [{\"name\": \"a\", \"type\": \"integer\"}, {\"name\": \"a\"}, {\"name\": \"A\"}]}\"\"\"",
       {"a", "A"}},
      {"\"\"\"{\"ui\": {\"first\": {\"name\": \"x\"}, \"second\": {\"name\": \"y\"}}}\"\"\"", {"x", "y"}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(parse(script("broken.py", c.source))) << c.source;
    EXPECT_EQ(names(), c.names) << c.source;
    // No case has a "name" at the root of its block, and the names inside "ui" must not be taken
    // for the panel's.
    EXPECT_TRUE(panel->name().isEmpty());
  }
  EXPECT_EQ(log.count("failed to load script UI:\n{\"ui\": [{\"name\": \"a\",]}", LOGLEVEL_Error), 1u) << log.dump();
  // Counted before dup.py is parsed below, which repeats the same clash and would log the warning
  // again.
  EXPECT_EQ(log.count("script parameter already defined: a", LOGLEVEL_Warning), 1u);
  // The last case defined x and y, so an "a" found here would be left over from an earlier parse.
  EXPECT_EQ(parameter("a"), nullptr);
  ASSERT_TRUE(parse(script("dup.py", "\"\"\"{\"ui\": [{\"name\": \"a\", \"type\": \"integer\"}, {\"name\": \"a\"}]}\"\"\"")));
  EXPECT_STREQ(parameter("a")->control()->metaObject()->className(), "QSpinBox");  // the first wins
  // An unreadable path is the one failure parse reports here, and it also clears the parameters of
  // the script shown before.
  EXPECT_FALSE(parse(dir + "/absent.py"));
  EXPECT_TRUE(panel->parameters().isEmpty());
  // One stretch is all the layout keeps of earlier parses.
  EXPECT_EQ(panel->layout()->count(), 1);
}

// Stored values are found by file name and parameter name, without the folder, so a/shoot.py and
// b/shoot.py share them. The values are set through the inner controls, as an operator would set
// them.
TEST_F(ScriptUITest, ValuesAndSwitchesAreKeptPerScriptFileNameAndComeBack) {
  const std::string block = R"("""{"ui": [{"name": "text"}, {"name": "count", "type": "integer", "enable": true},
      {"name": "ratio", "type": "decimal"}, {"name": "on", "type": "boolean"},
      {"name": "size", "type": "integer", "ui": "slider"}, {"name": "turn", "type": "integer", "ui": "dial"},
      {"name": "pick", "ui": "list", "items": ["a", "b", "c"]}, {"name": "at", "type": "time"},
      {"name": "go", "type": "action", "value": "Go"}]}""")";
  const std::string first = script("a/shoot.py", block);
  ASSERT_TRUE(parse(first));
  parameter("text")->findChild<QLineEdit*>()->setText("typed");
  parameter("count")->findChild<QSpinBox*>()->setValue(12);
  // Switched off after its value was set: the store must keep the 12 and the off state
  // independently of each other.
  parameter("count")->setChecked(false);
  parameter("ratio")->findChild<QDoubleSpinBox*>()->setValue(2.5);
  parameter("on")->findChild<QCheckBox*>()->setChecked(true);
  parameter("size")->findChild<QSlider*>()->setValue(33);
  parameter("turn")->findChild<QDial*>()->setValue(44);
  parameter("pick")->findChild<QComboBox*>()->setCurrentIndex(2);
  parameter("at")->findChild<QTimeEdit*>()->setTime(QTime(1, 2, 3));
  // Another script, then the same file name in another folder: the values come back.
  ASSERT_TRUE(parse(script("other.py", "x = 1\n")));
  // The script parsed in between has no parameters, so the values seen now cannot come from
  // widgets left on the panel.
  ASSERT_TRUE(parse(script("b/shoot.py", block)));
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"text", "typed"}, {"count", "12"}, {"ratio", "2.5"}, {"on", "1"}, {"size", "33"},
      {"turn", "44"},    {"pick", "c"},   {"at", "3723"},   {"go", "Go"}};
  for (const auto& [name, value] : expected) EXPECT_EQ(parameter(name)->value().toStdString(), value) << name;
  EXPECT_FALSE(parameter("count")->isParameterEnabled());
  EXPECT_EQ(parameter("at")->findChild<QTimeEdit*>()->time(), QTime(1, 2, 3));
  // What the store holds, by key, and a stored value no entry matches leaves the list as it was.
  bool on = true;
  string_t value;
  string_init(value);
  pathparts_t p;
  pathparts_init(p);
  pathparts_set(p, text_t(first));
  // Looked up by the path in folder a although b was shown last; both lead to the same entry. The
  // flag starts as true so that a false proves it was written.
  ASSERT_TRUE(scriptparameters_get(*appcontext_scriptparameters(AppTest::app), p, text_t("count"), on, value));
  EXPECT_FALSE(on);
  EXPECT_EQ(string_to_std(value), "12");
  ASSERT_TRUE(parse(script("other.py", "x = 1\n")));
  // Written while other.py is on the panel, when no "pick" control holds the earlier "c". The next
  // parse of the first script then reads "zz".
  scriptparameters_set(*appcontext_scriptparameters(AppTest::app), p, text_t("pick"), true, text_t("zz"));
  pathparts_free(p);
  string_free(value);
  ASSERT_TRUE(parse(first));
  // "zz" is not among the items, so the list stays on its first entry and does not return to "c".
  EXPECT_EQ(parameter("pick")->value(), "a");
}

// A new panel knows nothing of the old one, so the 8 can only come from the store, which outlives
// both.
TEST_F(ScriptUITest, DestroyingThePanelKeepsItsValues) {
  const std::string path = script("keep.py", R"("""{"ui": [{"name": "n", "type": "integer"}]}""")");
  ASSERT_TRUE(parse(path));
  parameter("n")->findChild<QSpinBox*>()->setValue(8);
  delete panel;
  // The member must point to a live panel again, for the parse below and for TearDown.
  panel = new ScriptUIWidget(nullptr);
  ASSERT_TRUE(parse(path));
  EXPECT_EQ(parameter("n")->value(), "8");
}

// The block as the Part's pattern finds it and the module docstring as Python's
// own parser gives it, for each script, written by /usr/bin/python3.
struct pythonview_t {
  // Group 1 of the pattern, without the quotes; empty when nothing matched.
  std::string block;
  // Tells a script without a docstring from one whose docstring is empty, as the text is empty in
  // both cases.
  bool has_docstring;
  std::string docstring;
};

// Runs Python once over all the files. The results come back through files beside each script,
// ".block" and, if there is a docstring, ".doc", and are returned in the order of the input.
std::vector<pythonview_t> python_views(const std::string& dir, const std::vector<std::string>& files) {
  const std::string program = dir + "/views.py";
  // Opening with newline='' keeps \r\n unchanged in the pattern's view, and clean=False keeps the
  // docstring's indentation, so both can be compared byte for byte. A script that does not parse
  // counts as having no docstring.
  write_file(program, R"PY(import ast, re, sys
pattern = re.compile(r'"""((?:.|\n|\r)+)"""')
for path in sys.argv[1:]:
    with open(path, encoding='utf-8', newline='') as f:
        text = f.read()
    m = pattern.search(text)
    with open(path + '.block', 'w', encoding='utf-8', newline='') as f:
        f.write(m.group(1) if m else '')
    try:
        doc = ast.get_docstring(ast.parse(text), clean=False)
    except SyntaxError:
        doc = None
    if doc is not None:
        with open(path + '.doc', 'w', encoding='utf-8', newline='') as f:
            f.write(doc)
)PY");
  std::string command = "/usr/bin/python3 '" + program + "'";
  for (const std::string& f : files) command += " '" + f + "'";
  // Errors are merged into the output, so that a Python traceback appears in the failure message
  // below.
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  std::string output;
  char buf[256];
  while (p && fgets(buf, sizeof buf, p)) output += buf;
  // pclose waits for Python to end, so the result files are complete before they are read. A
  // failed popen becomes -1 and fails the check that follows.
  const int status = p ? pclose(p) : -1;
  EXPECT_EQ(status, 0) << output;
  std::vector<pythonview_t> views;
  for (const std::string& f : files) {
    const bool has = std::filesystem::exists(f + ".doc");
    views.push_back({read_file(f + ".block"), has, has ? read_file(f + ".doc") : std::string()});
  }
  return views;
}

// Two comparisons per script: the block read must equal the pattern's match in every case, while
// agreement with Python's docstring is expected just where the table says so.
TEST_F(ScriptUITest, TheBlockIsThePatternsMatchAndTheModuleDocstringWhenWellFormed) {
  std::string long_script = "\"\"\"\n{\"name\": \"Long\", \"description\": \"" + std::string(150000, 'd') +
                            "\",\n \"ui\": [{\"name\": \"count\", \"type\": \"integer\", \"value\": 4}]}\n\"\"\"\n";
  for (int i = 0; i < 20000; ++i) long_script += "value_" + std::to_string(i) + " = '" + std::to_string(i) + "'\n";
  const struct {
    std::string source;
    // Also true when both sides are empty: the unclosed string gives no match and a syntax error,
    // and six quotes in a row leave the pattern, which needs at least one character, without a
    // match.
    bool is_docstring;  // the block is the module docstring (no docstring: no block)
  } cases[] = {
      {"print('no block')\n", true},
      {"\"\"\"\n{\n  \"name\": \"Bracket\",\n  \"ui\": [{\"name\": \"count\"}]\n}\n\"\"\"\nimport sys\n", true},
      {"#!/usr/bin/env python3\n# -*- coding: utf-8 -*-\n\"\"\"{\"name\": \"x\"}\"\"\"\n", true},
      {"\"\"\"{\"name\": \"Gr\xc3\xb6\xc3\x9f""e \xe2\x80\x94 \xe6\xb8\xac\"}\"\"\"\nx = 1\n", true},
      {"\"\"\"{\"name\": \"x\", \"description\": \"two \"\" quotes\"}\"\"\"\n", true},
      {"\"\"\"\"quoted\" \"\"\"\n", true},
      {"r\"\"\"{\"name\": \"a\\tb\"}\"\"\"\n", true},
      {"\"\"\"\"\"\"\n", true},
      {"\"\"\"x\"\"\"", true},
      {"    \n\"\"\"\n    {\"name\": \"indented\"}\n    \"\"\"\n", true},
      {long_script, true},
      // Where the pattern and Python part: the pattern holds.
      {"\"\"\"{\"name\": \"crlf\"}\r\n\"\"\"\r\nx = 1\r\n", false},  // Python reads \r\n as \n
      {"\"\"\"{\"a\": 1}\"\"\"\ndef f():\n    \"\"\"two\"\"\"\n", false},  // greedy: to the last one
      {"import sys\n\"\"\"{\"a\": 1}\"\"\"\n", false},                      // not the first statement
      {"'''{\"a\": 1}'''\n", false},                                       // single quotes
      {"\"\"\"{\"name\": \"a\\tb\"}\"\"\"\n", false},                      // Python decodes the escape
      {"\"\"\"unclosed\n", true},
  };
  std::vector<std::string> files;
  for (size_t i = 0; i < std::size(cases); ++i) {
    files.push_back(dir + "/doc" + std::to_string(i) + ".py");
    write_file(files.back(), cases[i].source);
  }
  const std::vector<pythonview_t> views = python_views(dir, files);
  ASSERT_EQ(views.size(), files.size());
  // Zero-initialised and never started: reading the block works on the file's text without a
  // running interpreter.
  pythoninterp_t reader{};
  for (size_t i = 0; i < files.size(); ++i) {
    string_t block;
    string_init(block);
    // A script without a block is no failure: the call returns true and the block stays empty.
    EXPECT_TRUE(pythoninterp_read_docstring(reader, text_t(files[i]), block));
    const std::string ours = string_to_std(block);
    string_free(block);
    EXPECT_EQ(ours, views[i].block) << "case " << i;
    EXPECT_EQ(ours == views[i].docstring, cases[i].is_docstring) << "case " << i << ": " << views[i].docstring;
  }
  // The long script's controls are there.
  ASSERT_TRUE(parse(files[10]));
  EXPECT_EQ(panel->name(), "Long");
  EXPECT_EQ(panel->description().size(), 150000);
  ASSERT_EQ(names(), std::vector<std::string>{"count"});
  EXPECT_EQ(parameter("count")->value(), "4");
}

}  // namespace
}  // namespace zu::test
