#!/usr/bin/python3
"""Writes the starter books and their catalog.

Usage: make_starter_books.py OUTPUT_FOLDER

Writes 22 EPUB 3 books (a listening guide and a short story for each interface language) and
"catalog.json" into OUTPUT_FOLDER. The output is the same on every run: fixed identifiers,
fixed times inside and on the archive entries, fixed entry order with "mimetype" first and
stored. Standard library only.
"""

import hashlib
import html
import json
import os
import sys
import uuid
import zipfile

# Identifiers derive from this namespace and a book's language and kind, so they never change.
BOOK_NAMESPACE = uuid.UUID("6F1D2B54-3C1E-4F0A-9A4B-5E2D7C8B9A10")
MODIFIED = "2026-01-01T00:00:00Z"
ENTRY_TIME = (2026, 1, 1, 0, 0, 0)
AUTHOR = "Tarnel"
DELIVERY_VERSION = 3
RESOURCE_DIRECTORY = "TarnelBooks"

# Per language: (code, contents title, guide, story); a book is (file stem, title, sections),
# a section is (heading, paragraphs).
BOOKS = [
    ("en", "Contents",
     ("listening-guide", "Listening with Lumavoce", [
         ("Getting started", [
             "Welcome. This short guide is itself a book, so you can listen to it while you read along.",
             "To add your own books, choose Import PDF or EPUB from the File menu, or drop files on the library window. Lumavoce keeps a private copy of each book, so your original file is never changed.",
             "Open a book and press the play button. The spoken line is highlighted and the page follows it. Press the space bar to pause and to continue.",
         ]),
         ("Finding your way", [
             "The playback bar skips fifteen seconds backward or forward, changes the reading speed and sets a sleep timer.",
             "Select a passage to highlight it, or click any paragraph to start listening from there. Find in Book searches the whole text.",
             "More voices and languages are available as language packs in Settings. Everything is read on this computer, and your books never leave it.",
         ]),
     ]),
     ("the-ferry-at-dusk", "The Ferry at Dusk", [
         ("The crossing", [
             "Every evening the small ferry left the village at six o’clock, and every evening Ilse counted the passengers as they stepped aboard.",
             "There were usually seven: the baker with his empty baskets, two students, a fisherman who never spoke, and a grandmother with her twin grandsons.",
             "On the last day of autumn there were eight. The newcomer carried nothing but a folded map, and she asked Ilse which lights on the far shore belonged to the town.",
         ]),
         ("The lights", [
             "Ilse pointed them out one by one: the bakery, the school, the harbour office, and the tall window of the library, which stayed lit until midnight.",
             "The stranger smiled and marked each light on her map with a pencil. “Then I know where I am going,” she said.",
             "The next spring a new name appeared on the library door, and the ferry carried eight passengers every evening after that.",
         ]),
     ])),
    ("nl", "Inhoud",
     ("luistergids", "Luisteren met Lumavoce", [
         ("Aan de slag", [
             "Welkom. Deze korte gids is zelf een boek, dus je kunt ernaar luisteren terwijl je meeleest.",
             "Om je eigen boeken toe te voegen, kies je in het menu Archief de opdracht om een PDF of EPUB te importeren, of sleep je bestanden naar het bibliotheekvenster. Lumavoce bewaart van elk boek een eigen kopie, zodat je originele bestand nooit verandert.",
             "Open een boek en druk op de afspeelknop. De gesproken regel wordt gemarkeerd en de pagina volgt mee. Druk op de spatiebalk om te pauzeren en verder te gaan.",
         ]),
         ("Je weg vinden", [
             "Met de afspeelbalk spring je vijftien seconden terug of vooruit, verander je de leessnelheid en stel je een slaaptimer in.",
             "Selecteer een passage om die te markeren, of klik op een alinea om vanaf daar te luisteren. Zoeken in het boek doorzoekt de hele tekst.",
             "Meer stemmen en talen zijn beschikbaar als taalpakketten in de instellingen. Alles wordt op deze computer voorgelezen, en je boeken verlaten hem nooit.",
         ]),
     ]),
     ("de-veerpont-bij-schemering", "De veerpont bij schemering", [
         ("De overtocht", [
             "Elke avond om zes uur vertrok de kleine veerpont uit het dorp, en elke avond telde Ilse de passagiers die aan boord stapten.",
             "Meestal waren het er zeven: de bakker met zijn lege manden, twee studenten, een visser die nooit iets zei en een grootmoeder met haar tweelingkleinzonen.",
             "Op de laatste herfstdag waren het er acht. De nieuwkomer droeg niets dan een opgevouwen kaart, en ze vroeg Ilse welke lichtjes aan de overkant bij de stad hoorden.",
         ]),
         ("De lichtjes", [
             "Ilse wees ze een voor een aan: de bakkerij, de school, het havenkantoor en het hoge raam van de bibliotheek, dat tot middernacht verlicht bleef.",
             "De vreemdelinge glimlachte en zette bij elk lichtje een potloodstreepje op haar kaart. „Dan weet ik waar ik heen ga,” zei ze.",
             "Het voorjaar daarop stond er een nieuwe naam op de deur van de bibliotheek, en vanaf toen voer de pont elke avond met acht passagiers.",
         ]),
     ])),
    ("fr", "Sommaire",
     ("guide-d-ecoute", "Écouter avec Lumavoce", [
         ("Premiers pas", [
             "Bienvenue. Ce petit guide est lui-même un livre : vous pouvez l’écouter tout en le lisant.",
             "Pour ajouter vos propres livres, choisissez l’importation d’un PDF ou d’un EPUB dans le menu Fichier, ou déposez des fichiers sur la fenêtre de la bibliothèque. Lumavoce garde une copie privée de chaque livre : votre fichier d’origine n’est jamais modifié.",
             "Ouvrez un livre et appuyez sur le bouton de lecture. La ligne lue est surlignée et la page la suit. Appuyez sur la barre d’espace pour faire une pause, puis pour reprendre.",
         ]),
         ("Se repérer", [
             "La barre de lecture recule ou avance de quinze secondes, change la vitesse de lecture et règle une minuterie de sommeil.",
             "Sélectionnez un passage pour le surligner, ou cliquez sur un paragraphe pour commencer l’écoute à cet endroit. La recherche dans le livre parcourt tout le texte.",
             "D’autres voix et d’autres langues sont disponibles sous forme de packs de langue dans les réglages. Tout est lu sur cet ordinateur, et vos livres ne le quittent jamais.",
         ]),
     ]),
     ("le-bac-au-crepuscule", "Le bac au crépuscule", [
         ("La traversée", [
             "Chaque soir, le petit bac quittait le village à six heures, et chaque soir Ilse comptait les passagers qui montaient à bord.",
             "Ils étaient d’habitude sept : le boulanger et ses paniers vides, deux étudiants, un pêcheur qui ne parlait jamais, et une grand-mère avec ses petits-fils jumeaux.",
             "Le dernier jour de l’automne, ils furent huit. La nouvelle venue ne portait qu’une carte pliée, et elle demanda à Ilse quelles lumières de l’autre rive appartenaient à la ville.",
         ]),
         ("Les lumières", [
             "Ilse les montra une à une : la boulangerie, l’école, la capitainerie et la haute fenêtre de la bibliothèque, éclairée jusqu’à minuit.",
             "L’inconnue sourit et marqua chaque lumière sur sa carte au crayon. « Alors je sais où je vais », dit-elle.",
             "Au printemps suivant, un nouveau nom apparut sur la porte de la bibliothèque, et depuis, le bac emporte huit passagers chaque soir.",
         ]),
     ])),
    ("hi", "विषय-सूची",
     ("sunne-ki-margdarshika", "Lumavoce के साथ सुनना", [
         ("शुरुआत", [
             "स्वागत है। यह छोटी मार्गदर्शिका स्वयं एक किताब है, इसलिए आप इसे पढ़ते हुए सुन भी सकते हैं।",
             "अपनी किताबें जोड़ने के लिए फ़ाइल मेनू से PDF या EPUB आयात करें, या फ़ाइलों को लाइब्रेरी की खिड़की पर छोड़ दें। Lumavoce हर किताब की एक निजी प्रति रखता है, इसलिए आपकी मूल फ़ाइल कभी नहीं बदलती।",
             "कोई किताब खोलें और चलाने का बटन दबाएँ। बोली जा रही पंक्ति चिह्नित होती है और पन्ना उसके साथ चलता है। रोकने और फिर आगे बढ़ने के लिए स्पेस बार दबाएँ।",
         ]),
         ("रास्ता ढूँढना", [
             "प्लेबैक पट्टी से आप पंद्रह सेकंड पीछे या आगे जा सकते हैं, पढ़ने की गति बदल सकते हैं और नींद का टाइमर लगा सकते हैं।",
             "किसी अंश को चिह्नित करने के लिए उसे चुनें, या वहीं से सुनना शुरू करने के लिए किसी अनुच्छेद पर क्लिक करें। किताब में खोज पूरे पाठ को खोजती है।",
             "सेटिंग्स में भाषा पैक के रूप में और आवाज़ें और भाषाएँ उपलब्ध हैं। सब कुछ इसी कंप्यूटर पर पढ़ा जाता है, और आपकी किताबें इसे कभी नहीं छोड़तीं।",
         ]),
     ]),
     ("sham-ki-nauka", "शाम की नौका", [
         ("पार जाना", [
             "हर शाम छह बजे छोटी नौका गाँव से निकलती थी, और हर शाम इल्से सवार होते यात्रियों को गिनती थी।",
             "आम तौर पर वे सात होते थे: खाली टोकरियों वाला नानबाई, दो विद्यार्थी, एक मछुआरा जो कभी नहीं बोलता था, और अपने जुड़वाँ पोतों के साथ एक दादी।",
             "पतझड़ के आख़िरी दिन वे आठ थे। नई यात्री के पास बस एक मुड़ा हुआ नक्शा था, और उसने इल्से से पूछा कि दूसरे किनारे की कौन-सी रोशनियाँ शहर की हैं।",
         ]),
         ("रोशनियाँ", [
             "इल्से ने एक-एक करके दिखाया: बेकरी, स्कूल, बंदरगाह का दफ़्तर, और पुस्तकालय की ऊँची खिड़की, जो आधी रात तक जलती रहती थी।",
             "अजनबी मुस्कुराई और उसने पेंसिल से हर रोशनी को अपने नक्शे पर चिह्नित किया। “तो मुझे पता है कि मैं कहाँ जा रही हूँ,” उसने कहा।",
             "अगले वसंत पुस्तकालय के दरवाज़े पर एक नया नाम दिखा, और उसके बाद नौका हर शाम आठ यात्रियों को ले जाती रही।",
         ]),
     ])),
    ("de", "Inhalt",
     ("hoerfuehrer", "Hören mit Lumavoce", [
         ("Erste Schritte", [
             "Willkommen. Dieser kurze Leitfaden ist selbst ein Buch, du kannst ihn also hören und dabei mitlesen.",
             "Um eigene Bücher hinzuzufügen, wähle im Menü Ablage den Import einer PDF- oder EPUB-Datei, oder ziehe Dateien auf das Bibliotheksfenster. Lumavoce behält von jedem Buch eine eigene Kopie, deine Originaldatei wird nie verändert.",
             "Öffne ein Buch und drücke die Wiedergabetaste. Die gesprochene Zeile wird hervorgehoben, und die Seite folgt ihr. Mit der Leertaste hältst du an und setzt fort.",
         ]),
         ("Sich zurechtfinden", [
             "Mit der Wiedergabeleiste springst du fünfzehn Sekunden zurück oder vor, änderst das Lesetempo und stellst einen Schlaftimer ein.",
             "Markiere eine Passage, um sie hervorzuheben, oder klicke auf einen Absatz, um von dort an zu hören. Die Suche im Buch durchsucht den ganzen Text.",
             "Weitere Stimmen und Sprachen gibt es als Sprachpakete in den Einstellungen. Alles wird auf diesem Computer vorgelesen, und deine Bücher verlassen ihn nie.",
         ]),
     ]),
     ("die-faehre-in-der-daemmerung", "Die Fähre in der Dämmerung", [
         ("Die Überfahrt", [
             "Jeden Abend um sechs Uhr legte die kleine Fähre im Dorf ab, und jeden Abend zählte Ilse die Fahrgäste, die an Bord kamen.",
             "Meistens waren es sieben: der Bäcker mit seinen leeren Körben, zwei Studenten, ein Fischer, der nie ein Wort sagte, und eine Großmutter mit ihren Zwillingsenkeln.",
             "Am letzten Herbsttag waren es acht. Die Neue trug nichts als eine gefaltete Karte, und sie fragte Ilse, welche Lichter am anderen Ufer zur Stadt gehörten.",
         ]),
         ("Die Lichter", [
             "Ilse zeigte sie ihr eins nach dem anderen: die Bäckerei, die Schule, das Hafenamt und das hohe Fenster der Bibliothek, das bis Mitternacht hell blieb.",
             "Die Fremde lächelte und markierte jedes Licht mit einem Bleistift auf ihrer Karte. „Dann weiß ich, wohin ich gehe“, sagte sie.",
             "Im nächsten Frühling stand ein neuer Name an der Tür der Bibliothek, und seitdem trug die Fähre jeden Abend acht Fahrgäste.",
         ]),
     ])),
    ("it", "Indice",
     ("guida-all-ascolto", "Ascoltare con Lumavoce", [
         ("Per cominciare", [
             "Benvenuto. Questa breve guida è essa stessa un libro, quindi puoi ascoltarla mentre la leggi.",
             "Per aggiungere i tuoi libri, scegli l’importazione di un PDF o di un EPUB dal menu File, oppure trascina i file sulla finestra della libreria. Lumavoce conserva una copia privata di ogni libro, così il file originale non cambia mai.",
             "Apri un libro e premi il pulsante di riproduzione. La riga letta viene evidenziata e la pagina la segue. Premi la barra spaziatrice per mettere in pausa e per riprendere.",
         ]),
         ("Orientarsi", [
             "La barra di riproduzione torna indietro o va avanti di quindici secondi, cambia la velocità di lettura e imposta un timer di spegnimento.",
             "Seleziona un passaggio per evidenziarlo, oppure fai clic su un paragrafo per ascoltare da lì. La ricerca nel libro esplora tutto il testo.",
             "Altre voci e altre lingue sono disponibili come pacchetti linguistici nelle impostazioni. Tutto viene letto su questo computer, e i tuoi libri non lo lasciano mai.",
         ]),
     ]),
     ("il-traghetto-al-tramonto", "Il traghetto al tramonto", [
         ("La traversata", [
             "Ogni sera alle sei il piccolo traghetto lasciava il paese, e ogni sera Ilse contava i passeggeri che salivano a bordo.",
             "Di solito erano sette: il fornaio con le ceste vuote, due studenti, un pescatore che non parlava mai e una nonna con i nipoti gemelli.",
             "L’ultimo giorno d’autunno furono otto. La nuova arrivata portava soltanto una mappa piegata, e chiese a Ilse quali luci sull’altra riva appartenessero alla città.",
         ]),
         ("Le luci", [
             "Ilse gliele indicò una per una: il forno, la scuola, l’ufficio del porto e l’alta finestra della biblioteca, che restava accesa fino a mezzanotte.",
             "La sconosciuta sorrise e segnò ogni luce sulla mappa con una matita. «Allora so dove sto andando», disse.",
             "La primavera seguente un nuovo nome comparve sulla porta della biblioteca, e da allora il traghetto porta otto passeggeri ogni sera.",
         ]),
     ])),
    ("ja", "目次",
     ("kikikata-gaido", "Lumavoce で聴く", [
         ("はじめに", [
             "ようこそ。この短いガイドはそれ自体が一冊の本なので、目で追いながら耳で聴くことができます。",
             "自分の本を加えるには、ファイルメニューから PDF または EPUB の読み込みを選ぶか、ライブラリのウインドウにファイルをドロップします。Lumavoce はどの本も専用のコピーとして保管するので、元のファイルが変わることはありません。",
             "本を開いて再生ボタンを押してください。読み上げている行が強調され、ページがその行を追いかけます。スペースバーで一時停止と再開ができます。",
         ]),
         ("使いこなす", [
             "再生バーでは十五秒の巻き戻しと早送り、読む速さの変更、スリープタイマーの設定ができます。",
             "文章を選ぶとハイライトでき、段落をクリックするとそこから聴き始められます。本の中の検索は全文を探します。",
             "ほかの声や言語は、設定の言語パックとして用意されています。読み上げはすべてこのコンピュータの中で行われ、本が外に出ることはありません。",
         ]),
     ]),
     ("yuugure-no-watashibune", "夕暮れの渡し舟", [
         ("渡し", [
             "毎晩六時になると小さな渡し舟が村を出て、イルゼは毎晩、乗り込む客の数を数えました。",
             "たいていは七人でした。空のかごを持ったパン屋、学生がふたり、口をきかない漁師、そして双子の孫を連れたおばあさんです。",
             "秋の最後の日、客は八人になりました。新しい客は折りたたんだ地図だけを持っていて、向こう岸のどの明かりが町のものかとイルゼに尋ねました。",
         ]),
         ("明かり", [
             "イルゼはひとつずつ指さしました。パン屋、学校、港の事務所、そして真夜中まで灯っている図書館の高い窓です。",
             "見知らぬ人はほほえんで、地図の上に鉛筆で明かりをひとつずつ書き込みました。「これで行き先がわかりました」と彼女は言いました。",
             "次の春、図書館の扉に新しい名前が掲げられ、それからというもの、渡し舟は毎晩八人の客を運ぶようになりました。",
         ]),
     ])),
    ("zh", "目录",
     ("shouting-zhinan", "用 Lumavoce 听书", [
         ("开始使用", [
             "欢迎。这本简短的指南本身就是一本书，你可以一边看一边听。",
             "要添加自己的书，请在文件菜单中选择导入 PDF 或 EPUB，或者把文件拖到书库窗口上。Lumavoce 会为每本书保存一份私有副本，所以你的原始文件永远不会被改动。",
             "打开一本书，按下播放按钮。正在朗读的那一行会被标亮，页面也会跟着它移动。按空格键可以暂停和继续。",
         ]),
         ("熟悉操作", [
             "播放栏可以后退或前进十五秒，调整朗读速度，还可以设置睡眠定时器。",
             "选中一段文字即可把它标亮，点击任意段落就能从那里开始收听。书内查找会搜索全部文本。",
             "更多的声音和语言可以在设置中以语言包的形式获得。所有内容都在这台电脑上朗读，你的书从不离开它。",
         ]),
     ]),
     ("huanghun-de-duchuan", "黄昏的渡船", [
         ("渡河", [
             "每天傍晚六点，小渡船从村子出发，伊尔泽每天傍晚都会数一数上船的乘客。",
             "通常是七个人：提着空篮子的面包师、两个学生、一个从不说话的渔夫，还有一位带着双胞胎孙子的奶奶。",
             "秋天的最后一天，乘客变成了八个。新来的人只带着一张折好的地图，她问伊尔泽，对岸哪些灯光属于小城。",
         ]),
         ("灯光", [
             "伊尔泽一盏一盏地指给她看：面包店、学校、港务办公室，还有图书馆那扇高高的窗户，它一直亮到午夜。",
             "陌生人笑了，用铅笔在地图上标出每一盏灯。“那我就知道要去哪里了。”她说。",
             "第二年春天，图书馆的门上出现了一个新名字。从那以后，渡船每天傍晚都载着八位乘客。",
         ]),
     ])),
    ("pt", "Sumário",
     ("guia-de-escuta", "Ouvir com o Lumavoce", [
         ("Primeiros passos", [
             "Bem-vindo. Este pequeno guia é ele próprio um livro, por isso pode ouvi-lo enquanto o lê.",
             "Para adicionar os seus livros, escolha a importação de um PDF ou EPUB no menu Arquivo, ou largue ficheiros na janela da biblioteca. O Lumavoce guarda uma cópia privada de cada livro, por isso o ficheiro original nunca é alterado.",
             "Abra um livro e carregue no botão de reprodução. A linha falada fica destacada e a página acompanha-a. Carregue na barra de espaços para fazer uma pausa e para continuar.",
         ]),
         ("Orientar-se", [
             "A barra de reprodução recua ou avança quinze segundos, muda a velocidade de leitura e define um temporizador para dormir.",
             "Selecione uma passagem para a destacar, ou clique num parágrafo para começar a ouvir a partir dali. A pesquisa no livro procura em todo o texto.",
             "Há mais vozes e idiomas disponíveis como pacotes de idioma nas definições. Tudo é lido neste computador, e os seus livros nunca saem dele.",
         ]),
     ]),
     ("a-balsa-ao-anoitecer", "A balsa ao anoitecer", [
         ("A travessia", [
             "Todas as tardes, às seis horas, a pequena balsa saía da aldeia, e todas as tardes a Ilse contava os passageiros que subiam a bordo.",
             "Normalmente eram sete: o padeiro com os cestos vazios, dois estudantes, um pescador que nunca falava e uma avó com os netos gémeos.",
             "No último dia do outono eram oito. A recém-chegada trazia apenas um mapa dobrado, e perguntou à Ilse quais das luzes da outra margem pertenciam à cidade.",
         ]),
         ("As luzes", [
             "A Ilse mostrou-lhas uma a uma: a padaria, a escola, a capitania do porto e a janela alta da biblioteca, que ficava acesa até à meia-noite.",
             "A desconhecida sorriu e marcou cada luz no mapa com um lápis. — Então sei para onde vou — disse ela.",
             "Na primavera seguinte apareceu um nome novo na porta da biblioteca, e desde então a balsa leva oito passageiros todas as tardes.",
         ]),
     ])),
    ("es", "Índice",
     ("guia-de-escucha", "Escuchar con Lumavoce", [
         ("Primeros pasos", [
             "Bienvenido. Esta breve guía es también un libro, así que puedes escucharla mientras la lees.",
             "Para añadir tus propios libros, elige la importación de un PDF o EPUB en el menú Archivo, o suelta archivos en la ventana de la biblioteca. Lumavoce guarda una copia privada de cada libro, así que tu archivo original nunca cambia.",
             "Abre un libro y pulsa el botón de reproducción. La línea que se lee queda resaltada y la página la sigue. Pulsa la barra espaciadora para pausar y para continuar.",
         ]),
         ("Orientarse", [
             "La barra de reproducción retrocede o avanza quince segundos, cambia la velocidad de lectura y programa un temporizador para dormir.",
             "Selecciona un pasaje para resaltarlo, o haz clic en un párrafo para empezar a escuchar desde allí. La búsqueda en el libro recorre todo el texto.",
             "Hay más voces e idiomas disponibles como paquetes de idioma en los ajustes. Todo se lee en este ordenador, y tus libros nunca salen de él.",
         ]),
     ]),
     ("el-transbordador-al-anochecer", "El transbordador al anochecer", [
         ("La travesía", [
             "Cada tarde, a las seis, el pequeño transbordador salía del pueblo, y cada tarde Ilse contaba los pasajeros que subían a bordo.",
             "Solían ser siete: el panadero con sus cestas vacías, dos estudiantes, un pescador que nunca hablaba y una abuela con sus nietos gemelos.",
             "El último día del otoño fueron ocho. La recién llegada no llevaba más que un mapa doblado, y le preguntó a Ilse qué luces de la otra orilla eran de la ciudad.",
         ]),
         ("Las luces", [
             "Ilse se las señaló una por una: la panadería, la escuela, la oficina del puerto y la ventana alta de la biblioteca, que seguía encendida hasta medianoche.",
             "La desconocida sonrió y marcó cada luz en su mapa con un lápiz. —Entonces ya sé adónde voy —dijo.",
             "A la primavera siguiente apareció un nombre nuevo en la puerta de la biblioteca, y desde entonces el transbordador lleva ocho pasajeros cada tarde.",
         ]),
     ])),
    ("uk", "Зміст",
     ("posibnyk-zi-sluhannia", "Слухати з Lumavoce", [
         ("Початок", [
             "Вітаємо. Цей короткий посібник сам є книжкою, тож його можна слухати й водночас читати.",
             "Щоб додати власні книжки, виберіть у меню «Файл» імпорт PDF або EPUB чи перетягніть файли на вікно бібліотеки. Lumavoce зберігає окрему копію кожної книжки, тож ваш оригінальний файл ніколи не змінюється.",
             "Відкрийте книжку й натисніть кнопку відтворення. Рядок, що звучить, підсвічується, і сторінка рухається за ним. Пробіл ставить читання на паузу й продовжує його.",
         ]),
         ("Як зорієнтуватися", [
             "Панель відтворення перемотує на п’ятнадцять секунд назад або вперед, змінює швидкість читання й вмикає таймер сну.",
             "Виділіть уривок, щоб його підсвітити, або клацніть абзац, щоб почати слухати з нього. Пошук у книжці охоплює весь текст.",
             "Інші голоси й мови доступні як мовні пакети в налаштуваннях. Усе читається на цьому комп’ютері, і ваші книжки ніколи його не залишають.",
         ]),
     ]),
     ("porom-u-sutinkakh", "Пором у сутінках", [
         ("Переправа", [
             "Щовечора о шостій маленький пором вирушав із села, і щовечора Ільзе рахувала пасажирів, що сходили на борт.",
             "Зазвичай їх було семеро: пекар із порожніми кошиками, двоє студентів, рибалка, який ніколи не говорив, і бабуся з онуками-близнюками.",
             "Останнього дня осені їх було восьмеро. Новенька мала із собою лише складену мапу і спитала Ільзе, які вогні на тому березі належать місту.",
         ]),
         ("Вогні", [
             "Ільзе показала їх один за одним: пекарню, школу, портову контору й високе вікно бібліотеки, що світилося до півночі.",
             "Незнайомка всміхнулася й позначила кожен вогник олівцем на своїй мапі. «Тепер я знаю, куди йду», — сказала вона.",
             "Наступної весни на дверях бібліотеки з’явилося нове ім’я, і відтоді пором щовечора везе вісьмох пасажирів.",
         ]),
     ])),
]

CONTAINER = """<?xml version="1.0" encoding="UTF-8"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles>
    <rootfile full-path="OEBPS/package.opf" media-type="application/oebps-package+xml"/>
  </rootfiles>
</container>
"""


def esc(text):
    return html.escape(text, quote=True)


def package_document(book_id, language, title, sections):
    items = "\n".join(
        f'    <item id="s{i + 1}" href="section-{i + 1}.xhtml" media-type="application/xhtml+xml"/>'
        for i in range(len(sections)))
    refs = "\n".join(f'    <itemref idref="s{i + 1}"/>' for i in range(len(sections)))
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="book-id" xml:lang="{language}">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/">
    <dc:identifier id="book-id">urn:uuid:{str(book_id)}</dc:identifier>
    <dc:title>{esc(title)}</dc:title>
    <dc:creator>{AUTHOR}</dc:creator>
    <dc:language>{language}</dc:language>
    <meta property="dcterms:modified">{MODIFIED}</meta>
  </metadata>
  <manifest>
    <item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>
{items}
  </manifest>
  <spine>
{refs}
  </spine>
</package>
"""


def navigation_document(language, contents, title, sections):
    entries = "\n".join(
        f'      <li><a href="section-{i + 1}.xhtml">{esc(heading)}</a></li>'
        for i, (heading, _) in enumerate(sections))
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE html>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops" lang="{language}" xml:lang="{language}">
<head><title>{esc(title)}</title></head>
<body>
  <nav epub:type="toc" id="toc">
    <h1>{esc(contents)}</h1>
    <ol>
{entries}
    </ol>
  </nav>
</body>
</html>
"""


def section_document(language, title, index, heading, paragraphs):
    body = "\n".join(f"    <p>{esc(p)}</p>" for p in paragraphs)
    book_title = f"    <h1>{esc(title)}</h1>\n" if index == 0 else ""
    level = "h2" if index == 0 else "h1"
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE html>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops" lang="{language}" xml:lang="{language}">
<head><title>{esc(heading)}</title></head>
<body>
  <section epub:type="chapter" id="section-{index + 1}">
{book_title}    <{level}>{esc(heading)}</{level}>
{body}
  </section>
</body>
</html>
"""


def entry(name, compress):
    info = zipfile.ZipInfo(name, date_time=ENTRY_TIME)
    info.compress_type = zipfile.ZIP_DEFLATED if compress else zipfile.ZIP_STORED
    info.create_system = 3
    info.external_attr = 0o644 << 16
    return info


def write_epub(path, book_id, language, contents, title, sections):
    files = [
        ("META-INF/container.xml", CONTAINER),
        ("OEBPS/package.opf", package_document(book_id, language, title, sections)),
        ("OEBPS/nav.xhtml", navigation_document(language, contents, title, sections)),
    ]
    for i, (heading, paragraphs) in enumerate(sections):
        files.append((f"OEBPS/section-{i + 1}.xhtml", section_document(language, title, i, heading, paragraphs)))
    temporary = path + ".tmp"
    with zipfile.ZipFile(temporary, "w") as archive:
        archive.writestr(entry("mimetype", False), b"application/epub+zip")
        for name, text in files:
            archive.writestr(entry(name, True), text.encode("utf-8"), compresslevel=9)
    os.replace(temporary, path)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_starter_books.py OUTPUT_FOLDER")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    catalog = []
    for language, contents, *books in BOOKS:
        for kind, (stem, title, sections) in zip(("guide", "story"), books):
            book_id = uuid.uuid5(BOOK_NAMESPACE, f"{language}/{kind}")
            filename = f"{language}-{stem}.epub"
            path = os.path.join(out, filename)
            write_epub(path, book_id, language, contents, title, sections)
            with open(path, "rb") as handle:
                data = handle.read()
            catalog.append({
                "id": str(book_id).upper(),
                "title": title,
                "author": AUTHOR,
                "filename": filename,
                "byteCount": len(data),
                "sha256": hashlib.sha256(data).hexdigest(),
                "deliveryVersion": DELIVERY_VERSION,
                "language": language,
                "resourceDirectory": RESOURCE_DIRECTORY,
            })
    text = json.dumps({"schemaVersion": 1, "books": catalog}, ensure_ascii=False, indent=2) + "\n"
    temporary = os.path.join(out, "catalog.json.tmp")
    with open(temporary, "w", encoding="utf-8") as handle:
        handle.write(text)
    os.replace(temporary, os.path.join(out, "catalog.json"))


if __name__ == "__main__":
    main()
