#include "ui/i18n/tables.hpp"

namespace velmora_ui::i18n::tables {
namespace {

constexpr FiveRow kFiveLanguages[] = {
    {"File", "Datei", "Fichier", "Archivo", "ファイル", "文件"},
    {"Edit", "Bearbeiten", "Édition", "Edición", "編集", "编辑"},
    {"View", "Ansicht", "Affichage", "Ver", "表示", "视图"},
    {"Window", "Fenster", "Fenêtre", "Ventana", "ウィンドウ", "窗口"},
    {"Help", "Hilfe", "Aide", "Ayuda", "ヘルプ", "帮助"},
    {"Type", "Schrift", "Texte", "Texto", "書式", "文字"},
    {"Dark", "Dunkel", "Sombre", "Oscuro", "ダーク", "深色"},
    {"Light", "Hell", "Clair", "Claro", "ライト", "浅色"},
    {"Medium Dark", "Mitteldunkel", "Medium Dark", "Medium Dark", "ミディアムダーク", "中等深色"},
    {"Medium Light", "Mittelhell", "Medium Light", "Medium Light", "ミディアムライト", "中等浅色"},
    {"High Contrast", "Hoher Kontrast", "Contraste élevé", "Alto contraste", "ハイコントラスト", "高对比度"},
    {"Window/Interface Color Theme", "Fenster/Farbdesign der Benutzeroberfläche",
     "Fenêtre/Thème de couleurs de l’interface", "Ventana/Tema de color de la interfaz",
     "ウィンドウ/インターフェイスのカラーテーマ", "窗口/界面颜色主题"},
    {"Group", "Gruppieren", "Grouper", "Agrupar", "グループ", "编组"},
    {"Columns", "Spalten", "Colonnes", "Columnas", "段数", "栏"},
    {"objects", "Objekte", "objets", "objetos", "オブジェクト", "个对象"},
    {"errors", "Fehler", "erreurs", "errores", "エラー", "个错误"},
    {"warnings", "Warnungen", "avertissements", "advertencias", "警告", "个警告"},
    {"pages", "Seiten", "pages", "páginas", "ページ", "页"},
    {"stories", "Textabschnitte", "articles", "artículos", "ストーリー", "文章"},
    {"items", "Elemente", "éléments", "elementos", "項目", "项"},
    {"error", "Fehler", "erreur", "error", "エラー", "错误"},
    {"{pages} Pages in {spreads} Spreads", "{pages} Seiten in {spreads} Druckbögen",
     "{pages} pages dans {spreads} planches", "{pages} páginas en {spreads} pliegos",
     "{pages} ページ、{spreads} スプレッド", "{spreads} 个跨页中的 {pages} 页"},
    {"{count} characters don't fit", "{count} Zeichen passen nicht", "{count} characters don't fit",
     "{count} caracteres no caben", "{count} 文字が収まりません", "{count} 个字符放不下"},
    {"Quick Apply", "Schnell anwenden", "Quick Apply", "Aplicación rápida", "クイック適用", "快速应用"},
    {"Essentials", "Grundlagen", "Essentials", "Essentials", "初期設定", "基本功能"},
    {"Essentials Classic", "Grundlagen (klassisch)", "Essentials Classic", "Essentials Classic",
     "初期設定（クラシック）", "基本功能（经典）"},
    {"Advanced", "Erweitert", "Avancé", "Avanzado", "詳細", "高级"},
    {"Book", "Buch", "Livre", "Libro", "ブック", "书籍"},
    {"Digital Publishing", "Digitale Veröffentlichung", "Publication numérique", "Publicación digital",
     "デジタルパブリッシング", "数字出版"},
    {"Interactive for PDF", "Interaktiv für PDF", "Interactivité pour PDF", "Interactivo para PDF",
     "PDF 用インタラクティブ", "交互式 PDF"},
    {"Printing and Proofing", "Drucken und Proofs", "Impression et épreuves", "Impresión y pruebas", "印刷と校正",
     "打印和校样"},
    {"Typography", "Typografie", "Typographie", "Tipografía", "タイポグラフィ", "文字排版"},
    {"⌘", "⌘", "⌘", "⌘", "⌘", "⌘"},
    {"⇧", "⇧", "⇧", "⇧", "⇧", "⇧"},
    {"⌃", "⌃", "⌃", "⌃", "⌃", "⌃"},
    {"⌥", "⌥", "⌥", "⌥", "⌥", "⌥"},
};

constexpr Pair kGerman[] = {
    {"Group", "Gruppieren"},
    {"Close", "Schließen"},
    {"Untitled", "Unbenannt"},
    {"Preferences…", "Einstellungen…"},
    {"Select All", "Alles auswählen"},
    {"Deselect All", "Auswahl aufheben"},
    {"“{}” has changes that are not saved. Save them before closing?",
     "„{}“ enthält Änderungen, die nicht gesichert sind. Vor dem Schließen sichern?"},
    // The About window and the native application menu.
    {"Back to About", "Zurück zu „Über“"},
    {"Open-source licences", "Open-Source-Lizenzen"},
    {"Contributors", "Mitwirkende"},
    {"Models", "Modelle"},
    {"Reduce motion", "Bewegung reduzieren"},
    {"  Close  ", "  Schließen  "},
    {"Page layout for print and screen.", "Seitenlayout für Druck und Bildschirm."},
    {"Quit Ambrel Zavedu", "Ambrel Zavedu beenden"},
};

constexpr Pair kJapanese[] = {
    {"Close", "閉じる"},
    {"Untitled", "名称未設定"},
    {"Preferences…", "環境設定…"},
    {"Select All", "すべてを選択"},
    {"Deselect All", "すべての選択を解除"},
    {"“{}” has changes that are not saved. Save them before closing?",
     "「{}」には保存されていない変更があります。閉じる前に保存しますか？"},
};

constexpr Pair kArabic[] = {
    {"File", "ملف"},
    {"Edit", "تحرير"},
    {"View", "عرض"},
    {"Window", "نافذة"},
    {"Help", "مساعدة"},
    {"Type", "النص"},
    {"Dark", "داكن"},
    {"Light", "فاتح"},
    {"Medium Dark", "داكن متوسط"},
    {"Medium Light", "فاتح متوسط"},
    {"High Contrast", "تباين عالٍ"},
    {"Window/Interface Color Theme", "نافذة/سمة ألوان الواجهة"},
    {"Group", "تجميع"},
    {"Columns", "أعمدة"},
    {"objects", "كائنات"},
    {"errors", "أخطاء"},
    {"warnings", "تحذيرات"},
    {"pages", "صفحات"},
    {"stories", "قصص"},
    {"items", "عناصر"},
    {"error", "خطأ"},
    {"{pages} Pages in {spreads} Spreads", "{pages} صفحة في {spreads} صفحة متقابلة"},
    {"{count} characters don't fit", "{count} حرفًا لا تتسع"},
    {"Essentials", "الأساسيات"},
    {"Essentials Classic", "الأساسيات الكلاسيكية"},
    {"Advanced", "متقدم"},
    {"Book", "كتاب"},
    {"Digital Publishing", "النشر الرقمي"},
    {"Interactive for PDF", "تفاعلي لملفات PDF"},
    {"Printing and Proofing", "الطباعة والتدقيق"},
    {"Typography", "أسلوب الطباعة"},
    {"Close", "إغلاق"},
    {"Untitled", "بلا عنوان"},
    {"Preferences…", "التفضيلات…"},
    {"⌘", "⌘"},
    {"⇧", "⇧"},
    {"⌃", "⌃"},
    {"⌥", "⌥"},
    // The About window and the native application menu.
    {"Back to About", "العودة إلى حول"},
    {"Open-source licences", "تراخيص البرمجيات مفتوحة المصدر"},
    {"Contributors", "المساهمون"},
    {"Models", "النماذج"},
    {"Reduce motion", "تقليل الحركة"},
    {"  Close  ", "  إغلاق  "},
    {"Page layout for print and screen.", "تخطيط الصفحات للطباعة والشاشة."},
    {"Quit Ambrel Zavedu", "إنهاء Ambrel Zavedu"},
};

// Leading tab, key, tab, value; "#" starts a comment.
constexpr std::string_view kArabicGapText =
    "# Arabic texts added after the pairs\n"
    "\tde\tالألمانية\n"
    "\tja\tاليابانية\n"
    "\tSelect All\tتحديد الكل\n"
    "\tDeselect All\tإلغاء تحديد الكل\r\n"
    "\tClose\tأغلق\n"
    "\tQuick Apply\tتطبيق سريع";

constexpr Pair kBrazilianPortuguese[] = {
    {"File", "Arquivo"},
    {"Edit", "Editar"},
    {"View", "Exibir"},
    {"Window", "Janela"},
    {"Help", "Ajuda"},
    {"Dark", "Escuro"},
    {"Light", "Claro"},
    {"Medium Dark", "Escuro médio"},
    {"Medium Light", "Claro médio"},
    {"High Contrast", "Alto contraste"},
    {"Group", "Agrupar"},
    {"Columns", "Colunas"},
    {"objects", "objetos"},
    {"errors", "erros"},
    {"warnings", "avisos"},
    {"pages", "páginas"},
    {"error", "erro"},
    {"{pages} Pages in {spreads} Spreads", "{pages} páginas em {spreads} espelhos"},
    {"Essentials", "Essenciais"},
    {"Advanced", "Avançado"},
    {"Book", "Livro"},
    {"Typography", "Tipografia"},
    {"⌘", "⌘"},
    {"⇧", "⇧"},
    {"⌃", "⌃"},
    {"⌥", "⌥"},
};

constexpr Pair kItalian[] = {
    {"File", "File"},
    {"Edit", "Modifica"},
    {"View", "Visualizza"},
    {"Window", "Finestra"},
    {"Help", "Aiuto"},
    {"Dark", "Scuro"},
    {"Light", "Chiaro"},
    {"Medium Dark", "Scuro medio"},
    {"Medium Light", "Chiaro medio"},
    {"High Contrast", "Contrasto elevato"},
    {"Group", "Raggruppa"},
    {"Columns", "Colonne"},
    {"objects", "oggetti"},
    {"errors", "errori"},
    {"warnings", "avvisi"},
    {"pages", "pagine"},
    {"error", "errore"},
    {"{pages} Pages in {spreads} Spreads", "{pages} pagine in {spreads} pagine affiancate"},
    {"Essentials", "Essenziali"},
    {"Advanced", "Avanzate"},
    {"Book", "Libro"},
    {"Typography", "Tipografia"},
    {"⌘", "⌘"},
    {"⇧", "⇧"},
    {"⌃", "⌃"},
    {"⌥", "⌥"},
};

constexpr Pair kUkrainian[] = {
    {"File", "Файл"},
    {"Edit", "Редагування"},
    {"View", "Перегляд"},
    {"Window", "Вікно"},
    {"Help", "Довідка"},
    {"Dark", "Темна"},
    {"Light", "Світла"},
    {"Medium Dark", "Середньо темна"},
    {"Medium Light", "Середньо світла"},
    {"High Contrast", "Висока контрастність"},
    {"Group", "Згрупувати"},
    {"Columns", "Колонки"},
    {"objects", "Об’єкти"},
    {"errors", "Помилки"},
    {"warnings", "Попередження"},
    {"pages", "Сторінки"},
    {"error", "Помилка"},
    {"{pages} Pages in {spreads} Spreads", "Сторінок: {pages}, розворотів: {spreads}"},
    {"Essentials", "Основне"},
    {"Advanced", "Розширене"},
    {"Book", "Книга"},
    {"Typography", "Типографіка"},
    {"⌘", "⌘"},
    {"⇧", "⇧"},
    {"⌃", "⌃"},
    {"⌥", "⌥"},
};

constexpr Pair kGeorgian[] = {
    {"File", "ფაილი"},
    {"Edit", "რედაქტირება"},
    {"View", "ხედი"},
    {"Window", "ფანჯარა"},
    {"Help", "დახმარება"},
    {"Dark", "მუქი"},
    {"Light", "ღია"},
    {"Medium Dark", "საშუალოდ მუქი"},
    {"Medium Light", "საშუალოდ ღია"},
    {"High Contrast", "მაღალი კონტრასტი"},
    {"Group", "დაჯგუფება"},
    {"Columns", "სვეტები"},
    {"objects", "ობიექტები"},
    {"errors", "შეცდომები"},
    {"warnings", "გაფრთხილებები"},
    {"pages", "გვერდები"},
    {"error", "შეცდომა"},
    {"{pages} Pages in {spreads} Spreads", "{pages} გვერდი {spreads} გაშლაში"},
    {"Essentials", "ძირითადი"},
    {"Advanced", "გაფართოებული"},
    {"Book", "წიგნი"},
    {"Typography", "ტიპოგრაფია"},
    {"⌘", "⌘"},
    {"⇧", "⇧"},
    {"⌃", "⌃"},
    {"⌥", "⌥"},
};

}  // namespace

std::span<const FiveRow> five_languages() { return kFiveLanguages; }
std::span<const Pair> german() { return kGerman; }
std::span<const Pair> japanese() { return kJapanese; }
std::span<const Pair> arabic() { return kArabic; }
std::string_view arabic_gap_text() { return kArabicGapText; }
std::span<const Pair> brazilian_portuguese() { return kBrazilianPortuguese; }
std::span<const Pair> italian() { return kItalian; }
std::span<const Pair> ukrainian() { return kUkrainian; }
std::span<const Pair> georgian() { return kGeorgian; }

}  // namespace velmora_ui::i18n::tables
