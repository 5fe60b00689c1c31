/*
 * Runs the report designer window: a TReportControl shows the page inside a scroll area, and the
 * menus, tool bar, format bar and field panel all turn into calls on the control's TReportEditor.
 * After each edit, Done refreshes the control, mirrors the current cell back into the bar under
 * the m_showingSelection guard and updates the caption. Where the page came from is tracked by
 * m_kind together with m_path, m_printId and m_title: a free file, a database template kept
 * through Register, or nothing. Preview and printing serialise the current page with TReportStream
 * and form it with a TReportRunTime, so unsaved edits are included.
 */
#include "reports/ui/CreportForm.h"

#include <cmath>

#include <QAction>
#include <QActionGroup>
#include <QBuffer>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>

#include "data/MessageBoxes.h"
#include "data/engine/DatabaseError.h"
#include "framework/FileDialogs.h"
#include "framework/ModalSeam.h"
#include "framework/SelectOptionForm.h"
#include "reports/ReportEditor.h"
#include "reports/ReportStream.h"
#include "reports/ui/DesignerDialogs.h"
#include "reports/ui/PageSetupForms.h"
#include "reports/ui/PreviewForm.h"
#include "reports/ui/ReportControl.h"

namespace {

// A function-local static, filled once on first use from the first command-line argument after the
// program name. SetStartFile overwrites it, and the constructor opens it when it is non-empty.
QString& StartFileSetting() {
    static QString file = [] {
        const QStringList arguments = QCoreApplication::arguments();
        return arguments.size() > 1 ? arguments.at(1) : QString();
    }();
    return file;
}

const QString kNoReport = QStringLiteral("[无报表]");
const QString kOpenFilter = QStringLiteral("rEzider Files (*.Rep *.rep);;All Files (*)");
// The default extension is the one the filter names.
const QString kSaveFilter = QStringLiteral("rEziderfile (*.Rep *.rep);;All Files (*)");

// Heights are stored as negative pixel counts at ScreenDpi, the way BarFont and FontDialog write
// them. Points are |height| * 72 / ScreenDpi, rounded, since 720 / 10 is 72. If ScreenDpi were 96,
// a height of -12 would give 12 * 72 / 96 = 9 points.
int PointsOf(const TReportFont& font) {
    return static_cast<int>(std::lround(std::abs(font.height) * 720.0 / TReportPage::ScreenDpi / 10.0));
}

}  // namespace

QString TCreportForm::StartFile() {
    return StartFileSetting();
}

// Changes the file that a form constructed later opens; a form that already exists is not
// affected.
void TCreportForm::SetStartFile(const QString& path) {
    StartFileSetting() = path;
}

// BuildMenus must run before the layout is filled. It creates m_menu, the tool bar that findChild
// looks up by the name ToolBar, and m_undo and m_redo, which ShowCaption enables.
TCreportForm::TCreportForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CreportForm"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    resize(1000, 700);
    m_control = new TReportControl(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("PageArea"));
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setWidget(m_control);

    BuildMenus();
    auto* formatBar = new QToolBar(this);
    formatBar->setObjectName(QStringLiteral("FormatBar"));
    BuildFormatBar(formatBar);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusLabel"));

    auto* middle = new QHBoxLayout;
    middle->addWidget(m_scroll, 1);
    middle->addWidget(BuildFieldPanel());
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(m_menu);
    layout->addWidget(findChild<QToolBar*>(QStringLiteral("ToolBar")));
    layout->addWidget(formatBar);
    layout->addLayout(middle, 1);
    layout->addWidget(m_status);

    connect(m_control, &TReportControl::SelectionChanged, this, &TCreportForm::SelectionShown);
    // A PageChanged signal from the control is handled as a finished edit: the page is refreshed,
    // the bar follows the selection and the caption is updated.
    connect(m_control, &TReportControl::PageChanged, this, [this] { Done(true); });
    connect(m_control, &TReportControl::EditingFinished, this, &TCreportForm::ShowCaption);
    // Refusals from the control are only shown as a message; nothing else changes.
    connect(m_control, &TReportControl::Refused, this,
            [this](const QString& message) { Information(message, this); });
    ShowCaption();

    // The file the program was started with comes first.
    if (!StartFile().isEmpty()) {
        OpenFile(StartFile());
    }
}

TCreportForm::~TCreportForm() = default;

bool TCreportForm::Changed() const {
    return m_control->Editor().Changed;
}

// Each menu action is also added to the dialog so that its shortcut works anywhere in the window.
// The tool bar gets buttons that trigger those same actions, so each command has one slot and one
// shortcut.
void TCreportForm::BuildMenus() {
    m_menu = new QMenuBar(this);
    auto* tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("ToolBar"));
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const auto add = [this](QMenu* menu, const QString& text, const char* name, const QKeySequence& key,
                            auto slot) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) {
            action->setShortcut(key);
        }
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
        return action;
    };
    QMenu* file = m_menu->addMenu(QStringLiteral("文件(&F)"));
    QAction* open = add(file, QStringLiteral("打开(&O)"), "FileOpen", QKeySequence(Qt::CTRL | Qt::Key_O),
                        [this] { Open(); });
    QAction* closePage = add(file, QStringLiteral("关闭(&C)"), "FileClose", {}, [this] { ClosePage(); });
    QAction* save = add(file, QStringLiteral("保存"), "N29", QKeySequence(Qt::Key_F2), [this] { Save(); });
    add(file, QStringLiteral("另存为(&S)"), "FileSave", QKeySequence(Qt::CTRL | Qt::Key_S),
        [this] { SaveAs(); });
    QAction* settings =
        add(file, QStringLiteral("报表属性设置(&M)"), "MarginSetting", {}, [this] { PageSettings(); });
    file->addSeparator();
    QAction* exit = add(file, QStringLiteral("退出(&X)"), "FileExit", QKeySequence(Qt::ALT | Qt::Key_F4),
                        [this] { close(); });

    QMenu* edit = m_menu->addMenu(QStringLiteral("编辑(&E)"));
    m_undo = add(edit, QStringLiteral("撤销(&U)"), "EditUndo", QKeySequence(Qt::CTRL | Qt::Key_Z),
                 [this] { Undo(); });
    m_redo = add(edit, QStringLiteral("重做(&R)"), "EditRedo", QKeySequence(Qt::CTRL | Qt::Key_Y),
                 [this] { Redo(); });

    // The table lambdas hold the editor by reference and pass each edit's done flag to Done, which
    // refreshes only when something changed.
    TReportEditor& editor = m_control->Editor();
    QMenu* table = m_menu->addMenu(QStringLiteral("表格(&T)"));
    QAction* newTable = add(table, QStringLiteral("新建表格(&N)"), "NewTable",
                            QKeySequence(Qt::CTRL | Qt::Key_N), [this] { NewTable(); });
    table->addSeparator();
    QAction* insertLine = add(table, QStringLiteral("插入行(&I)"), "InsertLine", {},
                              [this, &editor] { Done(editor.InsertLine().done); });
    QAction* addLine = add(table, QStringLiteral("添加行(&A)"), "AddLine", {},
                           [this, &editor] { Done(editor.AddLine().done); });
    QAction* deleteLine = add(table, QStringLiteral("删除行(&D)"), "DeleteLine", {},
                              [this, &editor] { Done(editor.DeleteLine().done); });
    table->addSeparator();
    QAction* insertCell = add(table, QStringLiteral("插入单元格"), "InsertCell", {},
                              [this, &editor] { Done(editor.InsertCell().done); });
    QAction* addCell = add(table, QStringLiteral("添加单元格"), "AddCell", {},
                           [this, &editor] { Done(editor.AddCell().done); });
    QAction* deleteCell = add(table, QStringLiteral("删除单元格"), "DeleteCell", {},
                              [this, &editor] { Done(editor.DeleteCell().done); });
    table->addSeparator();
    QAction* merge = add(table, QStringLiteral("合并单元格(&C)"), "CombineCells", {}, [this, &editor] {
        const TReportEditor::TResult result = editor.Merge();
        Done(result.done, result.message);
    });
    QAction* vsplit = add(table, QStringLiteral("纵向拆分单元格"), "VSplitCell", {}, [this] { VSplit(); });
    QAction* split = add(table, QStringLiteral("拆分单元格(&L)"), "SplitCell", {},
                         [this, &editor] { Done(editor.Split().done); });
    table->addSeparator();
    QAction* borders = add(table, QStringLiteral("边框线"), "CellBorderLine", {}, [this] { Borders(); });
    QAction* diagonals = add(table, QStringLiteral("斜线"), "CellDiagonalLine", {}, [this] { Diagonals(); });
    QAction* font = add(table, QStringLiteral("字体..."), "CellFont", {}, [this] { FontDialog(); });
    QAction* colour = add(table, QStringLiteral("颜色..."), "CellColor", {}, [this] { Colours(); });

    // The tool bar: short captions, the hint as the tip.
    const auto tool = [this, tools](const QString& text, const QString& hint, auto slot) {
        QAction* action = tools->addAction(text);
        action->setToolTip(hint);
        action->setObjectName(QStringLiteral("Tool_") + hint);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    // Makes a tool button that only triggers an existing menu action. Its object name is built
    // from the hint, so the two split buttons that share the caption 拆 still get distinct names.
    const auto same = [tools](QAction* action, const QString& text, const QString& hint) {
        QAction* copy = tools->addAction(text);
        copy->setToolTip(hint);
        copy->setObjectName(QStringLiteral("Tool_") + hint);
        connect(copy, &QAction::triggered, action, &QAction::trigger);
    };
    same(open, QStringLiteral("打开"), QStringLiteral("打开report文件"));
    same(save, QStringLiteral("保存"), QStringLiteral("保存"));
    same(closePage, QStringLiteral("关闭"), QStringLiteral("关闭当前文件"));
    same(settings, QStringLiteral("打印设置"), QStringLiteral("打印设置"));
    tools->addSeparator();
    same(newTable, QStringLiteral("新表"), QStringLiteral("新建表格"));
    same(insertLine, QStringLiteral("插行"), QStringLiteral("插入一行表格"));
    same(addLine, QStringLiteral("添行"), QStringLiteral("添加一行表格"));
    same(deleteLine, QStringLiteral("删行"), QStringLiteral("删除一行表格"));
    same(insertCell, QStringLiteral("插格"), QStringLiteral("插入一个单元格"));
    same(addCell, QStringLiteral("添格"), QStringLiteral("添加单元格"));
    same(deleteCell, QStringLiteral("删格"), QStringLiteral("删除单元格"));
    same(merge, QStringLiteral("合"), QStringLiteral("合并单元格"));
    same(vsplit, QStringLiteral("拆"), QStringLiteral("纵向拆分单元格"));
    same(split, QStringLiteral("拆"), QStringLiteral("拆分单元格"));
    tools->addSeparator();
    same(borders, QStringLiteral("边框"), QStringLiteral("单元格边框设置"));
    same(diagonals, QStringLiteral("斜线"), QStringLiteral("单元格斜线设置"));
    same(font, QStringLiteral("字体"), QStringLiteral("字体设置"));
    same(colour, QStringLiteral("颜色"), QStringLiteral("单元格颜色设置"));
    tools->addSeparator();
    // Zoom steps are 10 percent either way, and ZoomBy keeps the result between 10 and 400.
    tool(QStringLiteral("适合"), QStringLiteral("宿放为窗口大小"), [this] { FitZoom(); });
    tool(QStringLiteral("放大"), QStringLiteral("放大"), [this] { ZoomBy(10); });
    tool(QStringLiteral("缩小"), QStringLiteral("缩小"), [this] { ZoomBy(-10); });
    tools->addSeparator();
    tool(QStringLiteral("预览"), QStringLiteral("打印预览"), [this] { Preview(); });
    tool(QStringLiteral("打印"), QStringLiteral("打印"), [this] { Print(); });
    tool(QStringLiteral("填图片"), QStringLiteral("填图片"), [this] { Picture(); });
    tool(QStringLiteral("清图片"), QStringLiteral("清图片"), [this] { ClearPicture(); });
    same(exit, QStringLiteral("退出"), QStringLiteral("退出"));
}

void TCreportForm::BuildFormatBar(QToolBar* bar) {
    m_fontName = new QFontComboBox(bar);
    m_fontName->setObjectName(QStringLiteral("FontName"));
    m_fontName->setEditable(false);
    if (m_fontName->findText(QStringLiteral("宋体")) >= 0) {
        m_fontName->setCurrentFont(QFont(QStringLiteral("宋体")));
    }
    m_fontSize = new QComboBox(bar);
    m_fontSize->setObjectName(QStringLiteral("FontSize"));
    m_fontSize->setEditable(true);
    for (const int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72}) {
        m_fontSize->addItem(QString::number(size));
    }
    // 9 is also the size BarFont falls back to when the text cannot be read.
    m_fontSize->setCurrentText(QStringLiteral("9"));
    bar->addWidget(m_fontName);
    bar->addWidget(m_fontSize);
    // Each toggle is checkable. The style toggles feed FormatBarChanged, and the alignment toggles
    // feed the group handlers below.
    const auto toggle = [bar](const QString& text, const QString& tip) {
        QAction* action = bar->addAction(text);
        action->setToolTip(tip);
        action->setCheckable(true);
        return action;
    };
    m_bold = toggle(QStringLiteral("粗"), QStringLiteral("粗体"));
    m_italic = toggle(QStringLiteral("斜"), QStringLiteral("斜体"));
    m_underline = toggle(QStringLiteral("线"), QStringLiteral("下划线"));
    bar->addSeparator();
    m_horizontal = new QActionGroup(bar);
    // ExclusiveOptional lets the checked button be unchecked again, leaving none of the three
    // checked; the handler below then reports index 3.
    m_horizontal->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const auto& [text, tip] : {std::pair{QStringLiteral("左"), QStringLiteral("左对齐")},
                                    {QStringLiteral("中"), QStringLiteral("居中")},
                                    {QStringLiteral("右"), QStringLiteral("右对齐")}}) {
        m_horizontal->addAction(toggle(text, tip));
    }
    bar->addSeparator();
    m_vertical = new QActionGroup(bar);
    m_vertical->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const auto& [text, tip] : {std::pair{QStringLiteral("上"), QStringLiteral("顶端对齐")},
                                    {QStringLiteral("正"), QStringLiteral("垂直居中")},
                                    {QStringLiteral("下"), QStringLiteral("底端对齐")}}) {
        m_vertical->addAction(toggle(text, tip));
    }
    bar->addSeparator();
    bar->addWidget(new QLabel(QStringLiteral("数值格式:"), bar));
    m_format = new QComboBox(bar);
    m_format->setObjectName(QStringLiteral("DisplayFormat"));
    m_format->addItems({QString(), QStringLiteral("0"), QStringLiteral("0.0"), QStringLiteral("0.00"),
                        QStringLiteral("0,.00"), QStringLiteral("0,.000"), QStringLiteral("0,.0000"),
                        QStringLiteral("大写金额")});
    bar->addWidget(m_format);
    bar->addWidget(new QLabel(QStringLiteral(" 变量与函数"), bar));
    m_variables = new QComboBox(bar);
    m_variables->setObjectName(QStringLiteral("Variables"));
    m_variables->addItems({QString(), QStringLiteral("单位名称"), QStringLiteral("序号"),
                           QStringLiteral("SumPage()"), QStringLiteral("Sum()"), QStringLiteral("PageNum"),
                           QStringLiteral("PageNum/"), QStringLiteral("PageNum-"), QStringLiteral("Date"),
                           QStringLiteral("Time"), QStringLiteral("DateTime")});
    bar->addWidget(m_variables);

    // Any change of font name, size or style sends the whole bar font to the editor, not just the
    // part that changed.
    connect(m_fontName, &QFontComboBox::currentFontChanged, this, [this] { FormatBarChanged(); });
    connect(m_fontSize, &QComboBox::currentTextChanged, this, [this] { FormatBarChanged(); });
    for (QAction* style : {m_bold, m_italic, m_underline}) {
        connect(style, &QAction::toggled, this, [this] { FormatBarChanged(); });
    }
    for (QActionGroup* group : {m_horizontal, m_vertical}) {
        // Each index is the position of the checked button in its group, or 3 when none is
        // checked. For example, the middle horizontal button with no vertical button gives
        // SetAlignment(1, 3).
        connect(group, &QActionGroup::triggered, this, [this] {
            if (m_showingSelection) {
                return;
            }
            const auto checked = [](QActionGroup* g) {
                const QList<QAction*> actions = g->actions();
                for (int i = 0; i < actions.size(); ++i) {
                    if (actions[i]->isChecked()) {
                        return i;
                    }
                }
                return 3;
            };
            const int horizontal = checked(m_horizontal);
            const int vertical = checked(m_vertical);
            // Top is 0 and bottom 2 as the stream keeps them.
            Done(m_control->Editor()
                     .SetAlignment(horizontal,
                                   vertical == 0 ? 0 : (vertical == 1 ? 1 : (vertical == 2 ? 2 : 3)))
                     .done);
        });
    }
    // activated fires only on a user choice, not when SelectionShown sets the text, so showing a
    // cell never rewrites its format.
    connect(m_format, &QComboBox::activated, this,
            [this] { Done(m_control->Editor().SetDisplayFormat(m_format->currentText()).done); });
    // The empty first entry does nothing. Any other entry is placed as <entry> in the selected
    // cells.
    connect(m_variables, &QComboBox::activated, this, [this] {
        if (!m_variables->currentText().isEmpty()) {
            PlaceVariable(m_variables->currentText());
        }
    });
}

// A caption that is double-clicked or added with a button becomes {caption} for a master field and
// [caption] for a detail field.
QWidget* TCreportForm::BuildFieldPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("FieldPanel"));
    panel->setFixedWidth(200);
    m_master = new QListWidget(panel);
    m_master->setObjectName(QStringLiteral("MasterListBox"));
    m_detail = new QListWidget(panel);
    m_detail->setObjectName(QStringLiteral("DetailListBox"));
    auto* addMaster = new QPushButton(QStringLiteral("将数据字段增加到报表中"), panel);
    addMaster->setObjectName(QStringLiteral("AddMasterButton"));
    auto* addDetail = new QPushButton(QStringLiteral("将从表数据字段增加到报表中"), panel);
    addDetail->setObjectName(QStringLiteral("AddDetailButton"));
    for (QPushButton* b : {addMaster, addDetail}) {
        b->setAutoDefault(false);
    }
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("主表数据 字段"), panel));
    layout->addWidget(m_master, 1);
    layout->addWidget(addMaster);
    layout->addWidget(new QLabel(QStringLiteral("从表数据 字段"), panel));
    layout->addWidget(m_detail, 1);
    layout->addWidget(addDetail);
    connect(addMaster, &QPushButton::clicked, this, [this] { PlaceField(true); });
    connect(addDetail, &QPushButton::clicked, this, [this] { PlaceField(false); });
    connect(m_master, &QListWidget::itemDoubleClicked, this, [this] { PlaceField(true); });
    connect(m_detail, &QListWidget::itemDoubleClicked, this, [this] { PlaceField(false); });
    return panel;
}

// The field lists are rebuilt from Fields on every show, so a field marked both SingleValue and
// List appears in both lists.
void TCreportForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_master->clear();
    m_detail->clear();
    for (const TPrintField& field : Fields) {
        if (field.SingleValue) {
            m_master->addItem(field.Caption);
        }
        if (field.List) {
            m_detail->addItem(field.Caption);
        }
    }
    // m_fitted makes the maximise and the first fit happen only once; resizeEvent refits only
    // after it is set.
    if (!m_fitted) {
        m_fitted = true;
        // The whole screen, also where no window manager maximises windows.
        if (QScreen* shown = screen()) {
            setGeometry(shown->availableGeometry());
        }
        setWindowState(windowState() | Qt::WindowMaximized);
        FitZoom();
        m_control->setFocus();
    }
}

// Before the first show no fit is made, so the layout during construction does not set the zoom.
void TCreportForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (m_fitted) {
        FitZoom();
    }
}

// Reserves 160 pixels of height and 171 of width, never goes above 100 percent and never below 10.
// A 1000 by 700 window and a 794 by 1123 page give byHeight (700 - 160) * 100 / 1123 = 48 and
// byWidth (1000 - 171) * 100 / 794 = 104, so the result is 48. A page with no size gives 100.
int TCreportForm::FitZoomFor(const QSize& window, const QSize& page) {
    if (page.width() <= 0 || page.height() <= 0) {
        return 100;
    }
    const int byHeight = static_cast<int>((window.height() - 160) * 100.0 / page.height());
    const int byWidth = static_cast<int>((window.width() - 171) * 100.0 / page.width());
    // Never so small that the page cannot be seen.
    return std::max(10, std::min({100, byHeight, byWidth}));
}

// Text typed into an open cell editor is committed first, so the page is final before the zoom is
// computed.
void TCreportForm::FitZoom() {
    m_control->CommitEditing();
    m_control->SetZoom(FitZoomFor(size(), QSize(m_control->Page().PageWidth, m_control->Page().PageHeight)));
}

// As in FitZoom, the cell editor is committed before the zoom changes.
void TCreportForm::ZoomBy(int step) {
    m_control->CommitEditing();
    m_control->SetZoom(std::clamp(m_control->Zoom() + step, 10, 400));
}

// The caption shows the file path, [新报表] for a free page without a path, the register title, or
// kNoReport when nothing is open. A trailing * marks unsaved changes.
void TCreportForm::ShowCaption() {
    QString shown = kNoReport;
    if (m_kind == TKind::FreeFile) {
        shown = m_path.isEmpty() ? QStringLiteral("[新报表]") : m_path;
    } else if (m_kind == TKind::Register) {
        shown = m_title;
    }
    setWindowTitle(QStringLiteral("报表设置 - ") + shown + (Changed() ? QStringLiteral(" *") : QString()));
    m_undo->setEnabled(m_control->Editor().CanUndo());
    m_redo->setEnabled(m_control->Editor().CanRedo());
}

// A message is shown whatever the outcome. Only a change refreshes the page, re-applies the
// current zoom and re-reads the selection; the caption and the undo state are always updated.
void TCreportForm::Done(bool changed, const QString& message) {
    if (!message.isEmpty()) {
        Information(message, this);
    }
    if (changed) {
        m_control->Refresh();
        m_control->SetZoom(m_control->Zoom());
        SelectionShown();
    }
    ShowCaption();
}

// Line and cell numbers are shown counting from 1. With no current cell, the status is cleared and
// the bar is left as it was.
void TCreportForm::SelectionShown() {
    const TReportEditor& editor = m_control->Editor();
    const TReportCell* cell = editor.Current();
    if (!cell) {
        m_status->setText(QString());
        return;
    }
    m_status->setText(QStringLiteral("第%1行 第%2格  宽%3  高%4  已选%5格")
                          .arg(cell->OwnerLine()->Index + 1)
                          .arg(cell->CellIndex + 1)
                          .arg(cell->Width)
                          .arg(cell->CellHeight())
                          .arg(editor.Selection().size()));
    // The bar shows the current cell's look without changing anything.
    m_showingSelection = true;
    const QString face = cell->Font.FaceName();
    if (!face.isEmpty()) {
        m_fontName->setCurrentFont(QFont(face));
    }
    m_fontSize->setCurrentText(QString::number(PointsOf(cell->Font)));
    m_bold->setChecked(cell->Font.weight >= 700);
    m_italic->setChecked(cell->Font.italic != 0);
    m_underline->setChecked(cell->Font.underline != 0);
    const QList<QAction*> horizontal = m_horizontal->actions();
    for (int i = 0; i < horizontal.size(); ++i) {
        horizontal[i]->setChecked(cell->HorzAlign == i);
    }
    const QList<QAction*> vertical = m_vertical->actions();
    for (int i = 0; i < vertical.size(); ++i) {
        vertical[i]->setChecked(cell->VertAlign == i);
    }
    m_format->setCurrentText(cell->DisplayFormat);
    // Cleared only after every widget is set. Each setter may emit a change signal, and without
    // the guard FormatBarChanged would apply the change back to the cell.
    m_showingSelection = false;
}

// Builds the font from the whole bar. An unreadable or non-positive size falls back to 9 points,
// which is stored as a negative pixel height. Bold is weight 700 and plain is 400.
TReportFont TCreportForm::BarFont() const {
    TReportFont font = TReportFont::Default();
    font.SetFaceName(m_fontName->currentFont().family());
    bool readable = false;
    int points = m_fontSize->currentText().trimmed().toInt(&readable);
    if (!readable || points <= 0) {
        points = 9;
    }
    font.height = -static_cast<int>(std::lround(points * TReportPage::ScreenDpi / 72.0));
    font.weight = m_bold->isChecked() ? 700 : 400;
    font.italic = m_italic->isChecked() ? 1 : 0;
    font.underline = m_underline->isChecked() ? 1 : 0;
    return font;
}

void TCreportForm::FormatBarChanged() {
    if (m_showingSelection) {
        return;
    }
    Done(m_control->Editor().SetFont(BarFont()).done);
}

// Acts only when the current cell is also selected; otherwise it returns without a message, unlike
// PlaceField.
void TCreportForm::PlaceVariable(const QString& entry) {
    TReportEditor& editor = m_control->Editor();
    if (!editor.Current() || !editor.IsSelected(editor.Current())) {
        return;
    }
    const TReportEditor::TResult result =
        editor.SetTexts(QLatin1Char('<') + entry + QLatin1Char('>'), BarFont());
    Done(result.done, result.message);
}

// The checks run in order: a current cell, a chosen field, then that the current cell is selected.
// Each check has its own message.
void TCreportForm::PlaceField(bool master) {
    TReportEditor& editor = m_control->Editor();
    QListWidget* list = master ? m_master : m_detail;
    if (!editor.Current()) {
        Information(QStringLiteral("请先选择单元格!!!"), this);
        return;
    }
    if (!list->currentItem()) {
        Information(QStringLiteral("没有选择数据字段"), this);
        return;
    }
    if (!editor.IsSelected(editor.Current())) {
        Information(QStringLiteral("请先选择单元格"), this);
        return;
    }
    const QString caption = list->currentItem()->text();
    const TReportEditor::TResult result =
        editor.SetTexts(master ? QLatin1Char('{') + caption + QLatin1Char('}')
                               : QLatin1Char('[') + caption + QLatin1Char(']'),
                        BarFont());
    Done(result.done, result.message);
}

// Load replaces the whole page, Scale included, so the zoom in use is saved before and put back
// after. On a failed load the page is left as it was and only a message is shown.
bool TCreportForm::LoadBytes(const QByteArray& bytes) {
    TReportPage& page = m_control->Page();
    const qint32 zoom = page.Scale;
    if (TReportStream::Load(bytes, page) != TReportStream::TError::None) {
        Information(QStringLiteral("格式不正确"), this);
        return false;
    }
    page.Scale = zoom;
    return true;
}

// Prepares a freshly opened page: the editor's Forget, an empty history and Changed set to false.
// The control then rebuilds from the replaced page, and the zoom starts at 100.
void TCreportForm::Opened(TKind kind, const QString& path, const QString& printId, const QString& title) {
    m_kind = kind;
    m_path = path;
    m_printId = printId;
    m_title = title;
    TReportEditor& editor = m_control->Editor();
    editor.Forget();
    editor.ClearHistory();
    editor.Changed = false;
    m_control->PageReplaced();
    m_control->SetZoom(100);
    SelectionShown();
    ShowCaption();
}

// An in-cell edit is committed before the page is replaced. A failed read or load keeps the
// current page and its kind.
bool TCreportForm::OpenRegister(const QString& printId, const QString& title) {
    m_control->CommitEditing();
    if (!Register.HasStore()) {
        Information(QStringLiteral("没有保存模板的文件或数据表,不能打开报表模板文件"), this);
        return false;
    }
    QByteArray bytes;
    const TTemplateRegister::TResult read = Register.Read(printId, &bytes);
    if (!read.ok) {
        Information(read.message, this);
        return false;
    }
    if (!LoadBytes(bytes)) {
        return false;
    }
    Opened(TKind::Register, {}, printId, title);
    return true;
}

// The title of a free file is its name up to the last suffix; for example, a.b.Rep gives a.b.
bool TCreportForm::OpenFile(const QString& path) {
    m_control->CommitEditing();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Information(QStringLiteral("报表模版文件:") + path + QStringLiteral("\r\n") + file.errorString(),
                    this);
        return false;
    }
    if (!LoadBytes(file.readAll())) {
        return false;
    }
    Opened(TKind::FreeFile, path, {}, QFileInfo(path).completeBaseName());
    return true;
}

// Selected() counts the options from 1, with 0 meaning no choice. Option 1 is the database;
// anything else opens the file dialog, which starts at the current path.
void TCreportForm::Open() {
    TSelectOptionForm choice(
        QStringLiteral("操作选择窗口"),
        {QStringLiteral("打开保存在数据库里的报表模板"), QStringLiteral("打开保存在其它地方的报表模板")},
        this);
    choice.SetSelected(1);
    if (TModalSeam::Exec(choice) != QDialog::Accepted || choice.Selected() == 0) {
        return;
    }
    if (choice.Selected() == 1) {
        if (!Register.HasStore()) {
            Information(QStringLiteral("没有保存模板的文件或数据表,不能打开报表模板文件"), this);
            return;
        }
        TSavePrintTableEditForm picker(Register, this);
        if (TModalSeam::Exec(picker) != QDialog::Accepted) {
            return;
        }
        OpenRegister(picker.Chosen().id, picker.Chosen().name);
        return;
    }
    const QString path =
        TFileDialogs::OpenFileName(this, QStringLiteral("打开rEzider文件"), kOpenFilter, m_path);
    if (!path.isEmpty()) {
        OpenFile(path);
    }
}

// The page is serialised up front for the register branch. A free page goes through SaveAs when it
// has no path and otherwise through SaveToFile, which does its own checks and bookkeeping, so only
// the register branch reaches the reset below. A page with no kind is not saved and returns false.
bool TCreportForm::Save() {
    m_control->CommitEditing();
    const QByteArray bytes = TReportStream::Save(m_control->Page());
    switch (m_kind) {
        case TKind::None:
            return false;
        case TKind::Register: {
            if (m_printId.isEmpty()) {
                Information(QStringLiteral("没有报表模板记录编号,报表模板不能保存"), this);
                return false;
            }
            const TTemplateRegister::TResult written = Register.Write(m_printId, bytes);
            if (!written.ok) {
                Information(written.message, this);
                return false;
            }
            break;
        }
        case TKind::FreeFile:
            if (m_path.isEmpty()) {
                return SaveAs();
            }
            return SaveToFile(m_path);
    }
    m_control->Editor().Changed = false;
    ShowCaption();
    return true;
}

// As in Open, option 1 is the database, and it is also the option selected at the start.
bool TCreportForm::SaveAs() {
    m_control->CommitEditing();
    TSelectOptionForm choice(
        QStringLiteral("操作选择窗口"),
        {QStringLiteral("将报表模板保存到数据库里"), QStringLiteral("将报表模板保存到其它地方")}, this);
    choice.SetSelected(1);
    if (TModalSeam::Exec(choice) != QDialog::Accepted || choice.Selected() == 0) {
        return false;
    }
    if (choice.Selected() == 1) {
        TSavePrintTableForm titleForm(this);
        // A title another template of the key has is refused in the dialog.
        titleForm.Check = [this](const QString& title) {
            // A title that cannot be checked here is checked again as it is saved.
            const TRead<bool> taken = Register.TitleTaken(title, Register.SavedId());
            return taken && *taken ? TTemplateRegister::TitleTakenMessage(title) : QString();
        };
        // The title field starts from the current title only for a register page; other pages
        // start with it empty.
        titleForm.TitleEdit()->setText(m_kind == TKind::Register ? m_title : QString());
        if (TModalSeam::Exec(titleForm) != QDialog::Accepted) {
            Information(QStringLiteral("报表模板没有保存到数据库里"), this);
            return false;
        }
        return SaveToDatabase(titleForm.Title());
    }
    // When there is no path, the suggested name is the title plus .Rep. A name typed without a
    // suffix gets .Rep added; a name with any suffix keeps it.
    QString path = TFileDialogs::SaveFileName(this, QStringLiteral("保存rEzider文件"), kSaveFilter,
                                              m_path.isEmpty() ? m_title + QStringLiteral(".Rep") : m_path);
    if (path.isEmpty()) {
        return false;
    }
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".Rep");
    }
    return SaveToFile(path);
}

// Register.SaveAs reuses the row it last wrote, so saving under a new title again retitles that
// row instead of adding one. On success the page becomes a register page with the returned
// identifier.
bool TCreportForm::SaveToDatabase(const QString& title) {
    QString id;
    const TTemplateRegister::TResult saved =
        Register.SaveAs(title, TReportStream::Save(m_control->Page()), &id);
    if (!saved.ok) {
        Information(saved.message, this);
        return false;
    }
    m_kind = TKind::Register;
    // The path is cleared so that a later Save writes to the register and not to the old file.
    m_path.clear();
    m_printId = id;
    m_title = title;
    m_control->Editor().Changed = false;
    ShowCaption();
    return true;
}

// The stream errors are checked here, and problem names the text at fault. The file is replaced
// whole through QSaveFile only when both the write and the commit succeed.
bool TCreportForm::SaveToFile(const QString& path) {
    TReportStream::TError error = TReportStream::TError::None;
    QString problem;
    const QByteArray bytes = TReportStream::Save(m_control->Page(), &error, &problem);
    if (error != TReportStream::TError::None) {
        Information(QStringLiteral("报表模版不能保存：") + problem, this);
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        Information(QStringLiteral("文件不能写入：") + path + QLatin1Char('\n') + file.errorString(), this);
        return false;
    }
    // Compared before m_path is overwritten. Saving to another path resets the zoom to 100; saving
    // to the same path keeps it.
    const bool keepHistory = m_path == path;
    m_kind = TKind::FreeFile;
    m_path = path;
    m_printId.clear();
    m_title = QFileInfo(path).completeBaseName();
    m_control->Editor().Changed = false;
    if (!keepHistory) {
        m_control->SetZoom(100);
    }
    ShowCaption();
    return true;
}

// The new page keeps the current zoom scale. The register forgets its row, so the next database
// save inserts a new one, and the view is refitted to the fresh page.
bool TCreportForm::ClosePage() {
    if (!Confirm(QStringLiteral("确实要关闭报表吗？"), this)) {
        return false;
    }
    m_control->CommitEditing();
    // A fresh page: no lines, the default paper and margins.
    TReportPage fresh;
    fresh.Scale = m_control->Page().Scale;
    m_control->Page().Swap(fresh);
    Register.Forget();
    Opened(TKind::None, {}, {}, {});
    FitZoom();
    return true;
}

// A new table is allowed only on an empty page. On success the page becomes an unnamed free page,
// and its history starts at the new table, so undo cannot go back before it.
void TCreportForm::NewTable() {
    m_control->CommitEditing();
    if (m_control->Page().LineCount() > 0) {
        Information(QStringLiteral("关闭正在编辑的报表后，才能建立新表格。"), this);
        return;
    }
    TfrmNewTable dialog(this);
    if (TModalSeam::Exec(dialog) != QDialog::Accepted) {
        return;
    }
    const TReportEditor::TResult result = m_control->Editor().NewTable(dialog.Lines(), dialog.Columns());
    if (result.done) {
        // A new free page without a path; its table is the first step.
        m_kind = TKind::FreeFile;
        m_path.clear();
        m_printId.clear();
        m_title = QStringLiteral("新报表");
        Register.Forget();
        // The new table is where the page's history starts.
        m_control->Editor().ClearHistory();
    }
    Done(result.done, result.message);
}

// The settings go through the editor, and the view is then refitted because the page size may
// differ.
void TCreportForm::PageSettings() {
    m_control->CommitEditing();
    TMarginkForm form(m_control->Page(), this);
    if (TModalSeam::Exec(form) != QDialog::Accepted) {
        return;
    }
    Done(m_control->Editor().SetPageSettings(form.Settings()).done);
    FitZoom();
}

// The four-entry arrays are in the order left, top, right, bottom, both going into the dialog and
// coming back out.
void TCreportForm::Borders() {
    TReportEditor& editor = m_control->Editor();
    const TReportCell* cell = editor.Current();
    if (!cell) {
        Information(QStringLiteral("请选择单元格!!!"), this);
        return;
    }
    TBorderForm dialog(this);
    const bool lines[4] = {cell->LeftLine, cell->TopLine, cell->RightLine, cell->BottomLine};
    const int widths[4] = {cell->LeftLineWidth, cell->TopLineWidth, cell->RightLineWidth,
                           cell->BottomLineWidth};
    dialog.SetBorders(lines, widths);
    if (TModalSeam::Exec(dialog) != QDialog::Accepted) {
        return;
    }
    bool chosen[4];
    int chosenWidths[4];
    dialog.Borders(chosen, chosenWidths);
    Done(editor.SetBorders(chosen, chosenWidths).done);
}

// Without a current cell nothing happens and no message is shown.
void TCreportForm::Diagonals() {
    TReportEditor& editor = m_control->Editor();
    if (!editor.Current()) {
        return;
    }
    TDiagonalForm dialog(this);
    if (TModalSeam::Exec(dialog) == QDialog::Accepted) {
        Done(editor.SetDiagonal(dialog.Bits()).done);
    }
}

// The dialog starts from the cell's font at 1 point or more. The chosen size is turned back into a
// negative pixel height, and strike-out is taken from the dialog as well.
void TCreportForm::FontDialog() {
    TReportEditor& editor = m_control->Editor();
    const TReportCell* cell = editor.Current();
    if (!cell) {
        Information(QStringLiteral("请选择单元格!!!"), this);
        return;
    }
    QFont start(cell->Font.FaceName());
    start.setPointSize(std::max(1, PointsOf(cell->Font)));
    start.setBold(cell->Font.weight >= 700);
    start.setItalic(cell->Font.italic != 0);
    start.setUnderline(cell->Font.underline != 0);
    QFontDialog dialog(start, this);
    dialog.setWindowTitle(QStringLiteral("字体"));
    if (TModalSeam::Exec(dialog) != QDialog::Accepted) {
        return;
    }
    const QFont font = dialog.selectedFont();
    TReportFont chosen = TReportFont::Default();
    chosen.SetFaceName(font.family());
    chosen.height =
        -static_cast<int>(std::lround(std::max(1.0, font.pointSizeF()) * TReportPage::ScreenDpi / 72.0));
    chosen.weight = font.bold() ? 700 : 400;
    chosen.italic = font.italic() ? 1 : 0;
    chosen.underline = font.underline() ? 1 : 0;
    chosen.strikeOut = font.strikeOut() ? 1 : 0;
    Done(editor.SetFont(chosen).done);
}

void TCreportForm::Colours() {
    TReportEditor& editor = m_control->Editor();
    const TReportCell* cell = editor.Current();
    if (!cell) {
        Information(QStringLiteral("请选择单元格!!!"), this);
        return;
    }
    // The dialog starts from the current cell's text and back colours, and changes apply only on
    // accept.
    TColorForm dialog(this);
    dialog.SetColors(cell->TextColor, cell->BackColor);
    if (TModalSeam::Exec(dialog) == QDialog::Accepted) {
        Done(editor.SetColors(dialog.TextColor(), dialog.BackColor()).done);
    }
}

// Acts only when exactly one cell is selected; otherwise it returns without a message.
void TCreportForm::VSplit() {
    TReportEditor& editor = m_control->Editor();
    if (editor.Selection().size() != 1) {
        return;
    }
    TVSplitForm dialog(this);
    if (TModalSeam::Exec(dialog) == QDialog::Accepted) {
        Done(editor.VSplit(dialog.Pieces()).done);
    }
}

// Accepts any image Qt can read. Converting to RGB888 drops any alpha, so the BMP saved into
// memory is a plain 24-bit bitmap file.
void TCreportForm::Picture() {
    TReportEditor& editor = m_control->Editor();
    if (!editor.Current()) {
        Information(QStringLiteral("请先选择单元格!!!"), this);
        return;
    }
    const QString path = TFileDialogs::OpenFileName(
        this, QStringLiteral("填图片"), QStringLiteral("Bitmaps (*.bmp *.jpg *.jpeg *.ico);;All Files (*)"));
    if (path.isEmpty()) {
        return;
    }
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull()) {
        Information(QStringLiteral("图片文件不能读取：") + path, this);
        return;
    }
    // Kept as a bitmap file, the way templates carry pictures.
    image = image.convertToFormat(QImage::Format_RGB888);
    QByteArray bitmap;
    QBuffer buffer(&bitmap);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    Done(editor.SetPicture(bitmap).done);
}

// Goes straight to the editor; when nothing was cleared, Done only updates the caption.
void TCreportForm::ClearPicture() {
    Done(m_control->Editor().ClearPicture().done);
}

// Undo swaps in an earlier page, so the control is told the page was replaced and the bar re-reads
// the selection. The caption is updated either way, to reflect Changed and the undo and redo
// state.
void TCreportForm::Undo() {
    m_control->CommitEditing();
    if (m_control->Editor().Undo()) {
        m_control->PageReplaced();
        SelectionShown();
    }
    ShowCaption();
}

// The same steps as Undo, in the other direction.
void TCreportForm::Redo() {
    m_control->CommitEditing();
    if (m_control->Editor().Redo()) {
        m_control->PageReplaced();
        SelectionShown();
    }
    ShowCaption();
}

// The runtime gets the current page as stream bytes, so unsaved edits appear in the output. sets
// receives the data sets the forming creates, and the caller keeps it alive while the pages are
// shown. A template that does not load stops here with the runtime's message.
bool TCreportForm::FormReport(TReportRunTime& runtime, std::vector<std::unique_ptr<TQueryDataSet>>& sets) {
    m_control->CommitEditing();
    // The captions of the field panel stand for the data fields they name.
    runtime.PrintFields = Fields;
    if (const QString problem = runtime.LoadTemplate(TReportStream::Save(m_control->Page()));
        !problem.isEmpty()) {
        Information(problem, this);
        return false;
    }
    // The variable list offers 单位名称, and here its value is Organisation.
    runtime.SetVariable(QStringLiteral("单位名称"), Organisation);
    const TReportRunTime::TResult result = FormFromLists(runtime, Query, DataSets, sets);
    return TPreviewForm::Formed(result, this);
}

void TCreportForm::Preview() {
    TReportRunTime runtime;
    std::vector<std::unique_ptr<TQueryDataSet>> sets;
    if (!FormReport(runtime, sets)) {
        return;
    }
    TPreviewForm preview(runtime.Pages(), runtime.Paper(), this);
    preview.Title = m_title;
    TModalSeam::Exec(preview);
}

// The same forming as Preview, but printed at once without executing the preview window. A
// non-empty problem text from PrintAll is shown.
void TCreportForm::Print() {
    TReportRunTime runtime;
    std::vector<std::unique_ptr<TQueryDataSet>> sets;
    if (!FormReport(runtime, sets)) {
        return;
    }
    TPreviewForm printer(runtime.Pages(), runtime.Paper(), this);
    printer.Title = m_title;
    if (const QString problem = printer.PrintAll(); !problem.isEmpty()) {
        Information(problem, this);
    }
}

// Escape and other rejects go through close, so closeEvent can ask about unsaved changes.
void TCreportForm::reject() {
    close();
}

// Yes saves through Save, so a free page without a path asks for one. After the event is accepted,
// QDialog::reject ends the dialog, so exec returns Rejected. The register forgets its row on every
// close that goes ahead.
void TCreportForm::closeEvent(QCloseEvent* event) {
    m_control->CommitEditing();
    if (Changed()) {
        switch (YesNoCancel(QStringLiteral("保存报表按“是”，不保存报表按“否”，取消本次操作按“取消”"), this)) {
            case TAnswer::Cancel:
                event->ignore();
                return;
            case TAnswer::Yes:
                // Closed only when the page was kept: a failed write or a
                // cancelled dialog leaves the window and the page as they are.
                if (!Save()) {
                    event->ignore();
                    return;
                }
                break;
            case TAnswer::No:
                break;
        }
    }
    Register.Forget();
    event->accept();
    QDialog::reject();
}
