#!/usr/bin/env python3
"""Fills zwingel_en.ts with the English texts below after lupdate has added new sources.

    lupdate -locations none -source-language de -target-language en \
        ui/MainForm.hpp ui/MainForm.cpp ui/MainForm.ui ui/CommandLine.cpp ui/Zwingel.cpp \
        ui/DesktopBus.cpp ui/SummaryBox.cpp \
        commands/outcome.cpp commands/batch.cpp commands/window_texts.cpp \
        commands/time_estimate.cpp win32/*.cpp \
        -ts ui/translations/zwingel_en.ts
    python3 ui/translations/fill_en.py

A source text without an English text here is left unfinished, and the test of the translation
fails until it gets one."""
import pathlib
import xml.etree.ElementTree as ET

ENGLISH = {
    "Die Datei wurde nicht gefunden.": "The file was not found.",
    "Das ist keine Datei, sondern ein Ordner oder Gerät.": "That is not a file but a folder or a device.",
    "Die Datei ist keine GZIP-Datei.": "The file is not a gzip file.",
    "Die Daten sind beschädigt: die Prüfsumme (CRC-32) stimmt nicht.":
        "The data is damaged: the checksum (CRC-32) does not match.",
    "Die Daten sind beschädigt: die gespeicherte Länge stimmt nicht.":
        "The data is damaged: the stored length does not match.",
    "Die komprimierten Daten sind beschädigt.": "The compressed data is damaged.",
    "Die GZIP-Datei ist unvollständig: sie endet zu früh.":
        "The gzip file is incomplete: it ends too early.",
    "Eine Datei dieses Namens gibt es schon: %1": "A file of this name already exists: %1",
    "Die Berechtigung fehlt. Bitte die Zugriffsrechte der Datei und des Ordners prüfen.":
        "Permission denied. Please check the access rights of the file and its folder.",
    "Der Datenträger ist voll. Es wurde nichts zurückgelassen; bitte Platz schaffen und es noch einmal versuchen.":
        "The disk is full. Nothing was left behind; please free some space and try again.",
    "Die Datei wird von einem anderen Programm benutzt. Bitte das andere Programm beenden und es noch einmal versuchen.":
        "The file is in use by another program. Please close that program and try again.",
    "Der Vorgang wurde abgebrochen. Es wurde nichts zurückgelassen.":
        "The operation was cancelled. Nothing was left behind.",
    "Die Datei konnte nicht gelesen werden.": "The file could not be read.",
    "Die neue Datei konnte nicht geschrieben werden. Es wurde nichts zurückgelassen.":
        "The new file could not be written. Nothing was left behind.",
    "Das Entpackte liegt in %1, ist aber ab einer unbekannten Stelle falsch.":
        "What was decompressed is in %1, but it is wrong from an unknown point on.",
    "Der bis zum Ende der Datei entpackte Teil liegt in %1; er ist ungeprüft.":
        "The part decompressed up to the end of the file is in %1; it is unchecked.",
    "Der bis zum Fehler entpackte Teil liegt in %1; auch er kann schon falsch sein.":
        "The part decompressed up to the error is in %1; it may already be wrong too.",
    "Datei %1 wird komprimiert.": "Compressing %1.",
    "Datei %1 wird dekomprimiert.": "Decompressing %1.",
    "Datei %1 wird geprüft.": "Checking %1.",
    "Zwingel": "Zwingel",
    "&Neue GZIP-Datei": "&New gzip file",
    "GZIP-Datei ö&ffnen": "&Open gzip file",
    "B&eenden": "&Quit",
    "Hält die laufende Arbeit an (Esc)": "Stops the running work (Esc)",
    "&Abbrechen": "&Cancel",
    "Zwingel – Dateien mit GZIP komprimieren und dekomprimieren":
        "Zwingel – compress and decompress files with gzip",
    "Dateien komprimieren": "Compress files",
    "GZIP-Dateien dekomprimieren": "Decompress gzip files",
    "Suchen in:": "Look in:",
    "Dateiname:": "File name:",
    "Dateityp:": "Files of type:",
    "Ö&ffnen": "&Open",
    "Abbrechen": "Cancel",
    "Die Datei %1 gibt es schon.": "The file %1 already exists.",
    "„Ersetzen“ legt die neue Datei an ihre Stelle, sobald sie fertig ist. „Beide behalten“ speichert die neue Datei als %1.":
        "“Replace” puts the new file in its place once it is complete. “Keep both” saves the new file as %1.",
    "&Ersetzen": "&Replace",
    "&Beide behalten": "&Keep both",
    "Alle Dateien (*.*)": "All files (*.*)",
    "Datei %1 erfolgreich komprimiert.": "File %1 compressed successfully.",
    "Datei %1 konnte nicht komprimiert werden.": "File %1 could not be compressed.",
    "GZIP-Dateien (*.gz, *.tgz, *.svgz, …)": "Gzip files (*.gz, *.tgz, *.svgz, …)",
    "Weder der gespeicherte Name noch der Name der GZIP-Datei ergibt einen Namen für die entpackte Datei. Bitte die GZIP-Datei umbenennen, etwa in NAME.gz.":
        "Neither the stored name nor the gzip file's own name gives a name for the decompressed file. Please rename the gzip file, for example to NAME.gz.",
    "Nach den GZIP-Daten stehen %2 Bytes, die sich nicht lesen ließen; es kann ein Teil fehlen.":
        "After the gzip data come %2 bytes that could not be read; a part may be missing.",
    "Was davor stand, ist geprüft und liegt in %1.": "What came before them is verified and is in %1.",
    "Datei %1 konnte nicht ganz dekomprimiert werden.": "File %1 could not be decompressed in full.",
    "Datei %1 erfolgreich dekomprimiert.": "File %1 decompressed successfully.",
    "Datei %1 konnte nicht dekomprimiert werden.": "File %1 could not be decompressed.",
    "Das ist keine Datei auf diesem Rechner. Zwingel bearbeitet nur lokale Dateien.":
        "That is not a file on this computer. Zwingel works on local files only.",
    "Datei %1 von %2: %3 wird komprimiert.": "File %1 of %2: compressing %3.",
    "Datei %1 von %2: %3 wird dekomprimiert.": "File %1 of %2: decompressing %3.",
    "Datei %1 von %2: %3 wird geprüft.": "File %1 of %2: checking %3.",
    "Datei %1 ist in Ordnung.": "File %1 is intact.",
    "Datei %1 ist nicht in Ordnung.": "File %1 is not intact.",
    "Datei %1 konnte nicht geprüft werden.": "File %1 could not be checked.",
    "%1: in Ordnung": "%1: OK",
    "Geprüft, in Ordnung: %1": "Checked, intact: %1",
    "zwingel: --test braucht eine DATEI\n": "zwingel: --test needs a FILE\n",
    "Fertig.": "Done.",
    "Die vorhandene Datei %1 ist unverändert.": "The existing file %1 is unchanged.",
    "Die neue Datei heißt %1; die vorhandene ist unverändert.":
        "The new file is %1; the existing one is unchanged.",
    "Datei %1 wurde nicht komprimiert: %2 gibt es schon und bleibt, wie sie ist.":
        "File %1 was not compressed: %2 already exists and stays as it is.",
    "Datei %1 wurde nicht dekomprimiert: %2 gibt es schon und bleibt, wie sie ist.":
        "File %1 was not decompressed: %2 already exists and stays as it is.",
    "%1: gespeichert als %2": "%1: saved as %2",
    "%1: fehlgeschlagen. %2": "%1: failed. %2",
    "%1: übersprungen, %2 gibt es schon und bleibt, wie sie ist.":
        "%1: skipped, %2 already exists and stays as it is.",
    "%1: abgebrochen, es wurde nichts zurückgelassen.": "%1: cancelled, nothing was left behind.",
    "%1: nicht begonnen.": "%1: not started.",
    "Abgebrochen: %1 von %2 Dateien erledigt.": "Cancelled: %1 of %2 files done.",
    "%1 von %2 Dateien erledigt.": "%1 of %2 files done.",
    "Abgebrochen: %1 von %2 Dateien geprüft.": "Cancelled: %1 of %2 files checked.",
    "%1 von %2 Dateien geprüft.": "%1 of %2 files checked.",
    "Geprüft, nicht in Ordnung: %1": "Checked, not intact: %1",
    "Konnte nicht geprüft werden: %1": "Could not be checked: %1",
    "Die neue Datei heißt %1.": "The new file is %1.",
    "(beschädigt)": "(damaged)",
    "%1: nicht in Ordnung. %2": "%1: not intact. %2",
    "%1: konnte nicht geprüft werden. %2": "%1: could not be checked. %2",
    "Komprimiert: %1": "Compressed: %1",
    "Dekomprimiert: %1": "Decompressed: %1",
    "Fehlgeschlagen: %1": "Failed: %1",
    "Übersprungen: %1": "Skipped: %1",
    "Abgebrochen: %1": "Cancelled: %1",
    "Nicht begonnen: %1": "Not started: %1",
    "%1 (in %2)": "%1 (in %2)",
    "Das Original ist im Papierkorb.": "The original is in the trash.",
    "Das Original bleibt: an seinem Ort gibt es keinen Papierkorb.":
        "The original stays: there is no trash where it is.",
    "Das Original bleibt: das Ergebnis ließ sich nicht bestätigen.":
        "The original stays: the result could not be confirmed.",
    "Das Original bleibt: der Papierkorb hat es nicht angenommen.":
        "The original stays: the trash did not take it.",
    "Originale im Papierkorb: %1": "Originals in the trash: %1",
    "%1 h %2 min": "%1 h %2 min",
    "%1 h": "%1 h",
    "%1 min %2 s": "%1 min %2 s",
    "%1 min": "%1 min",
    "%1 s": "%1 s",
    ",": ".",
    "%1 MB/s, noch etwa %2": "%1 MB/s, about %2 left",
    "%1 % – %2": "%1% – %2",
    "Fertig: 1 Datei in %1": "Done: 1 file in %1",
    "Fertig: %1 Dateien in %2": "Done: %1 files in %2",
    "Für alle &weiteren Dateien": "For all &further files",
    "Zwingel arbeitet noch. Die Arbeit abbrechen und beenden?":
        "Zwingel is still working. Stop the work and quit?",
    "Von der laufenden Datei bleibt nichts zurück; die übrigen Dateien werden nicht begonnen.":
        "Nothing of the running file is left behind; the remaining files are not started.",
    "Abbrechen und b&eenden": "Stop and &quit",
    "&Weiterarbeiten": "&Keep working",
    "Aufruf: zwingel [OPTION] [--] [DATEI …]\n"
    "\n"
    "Zwingel komprimiert jede DATEI zu DATEI.gz und dekomprimiert jede GZIP-Datei (am Inhalt\n"
    "erkannt) in ihrem Ordner, eine nach der anderen, im Fenster von Zwingel. Ohne DATEI öffnet\n"
    "sich nur das Fenster.\n"
    "\n"
    "  -t, --test        jede DATEI prüfen, ohne etwas zu schreiben, eine Zeile je Datei;\n"
    "                    Status 0, wenn alle in Ordnung sind, sonst 1 (ohne Fenster)\n"
    "  --test-in-window  jede DATEI im Fenster prüfen\n"
    "  --fast            schneller komprimieren, die Dateien werden etwas größer\n"
    "  --best            kleinere Dateien, braucht etwa zehnmal so lange\n"
    "  --trash           das Original in den Papierkorb legen, sobald das Ergebnis\n"
    "                    vollständig und geprüft ist\n"
    "  --background      im Hintergrund arbeiten: höchstens die Hälfte der\n"
    "                    Prozessoren, niedrigste Priorität\n"
    "                    (diese vier gelten für diesen Aufruf; sonst gelten die\n"
    "                    Einstellungen des Fensters)\n"
    "  -h, --help        diese Hilfe zeigen und beenden\n"
    "  -V, --version     die Version zeigen und beenden\n"
    "  --                alle weiteren Wörter sind Dateinamen, auch wenn sie mit - beginnen\n":
        "Usage: zwingel [OPTION] [--] [FILE …]\n"
        "\n"
        "Zwingel compresses each FILE into FILE.gz and decompresses each gzip file (known by its\n"
        "content) in its folder, one after the other, in Zwingel's window. Without a FILE only the\n"
        "window opens.\n"
        "\n"
        "  -t, --test        check each FILE without writing anything, one line per file;\n"
        "                    status 0 when all are intact, 1 otherwise (no window)\n"
        "  --test-in-window  check each FILE in the window\n"
        "  --fast            compress faster; the files come out somewhat larger\n"
        "  --best            smaller files, in about ten times the time\n"
        "  --trash           put the original into the trash once the result is\n"
        "                    complete and checked\n"
        "  --background      work in the background: at most half the processors,\n"
        "                    the lowest priority\n"
        "                    (these four hold for this run; otherwise the window's\n"
        "                    settings hold)\n"
        "  -h, --help        show this help and exit\n"
        "  -V, --version     show the version and exit\n"
        "  --                every further word is a file name, even one that begins with -\n",
    "zwingel: unbekannte Option %1 (Dateinamen, die mit - beginnen, bitte nach -- angeben)\n":
        "zwingel: unknown option %1 (give file names that begin with - after --)\n",
    "Wählt Dateien und komprimiert jede zu einer GZIP-Datei daneben":
        "Chooses files and compresses each into a gzip file beside it",
    "Wählt GZIP-Dateien und dekomprimiert jede in die Datei daneben, die sie enthält":
        "Chooses gzip files and decompresses each into the file it holds, beside it",
    "Schließt Zwingel": "Closes Zwingel",
    "Einstellungen": "Settings",
    "Einstellungen (Strg+,)": "Settings (Ctrl+,)",
    "Wie klein die GZIP-Dateien werden": "How small the gzip files get",
    "&Schneller": "&Faster",
    "Etwa doppelt so schnell, die Dateien werden etwas größer.":
        "About twice as fast; the files come out somewhat larger.",
    "&Normal": "&Normal",
    "Ausgewogen zwischen Zeit und Größe.": "Balanced between time and size.",
    "&Kleiner": "&Smaller",
    "Etwa 5 % kleiner, braucht aber etwa zehnmal so lange.":
        "About 5 % smaller, but takes about ten times as long.",
    "Original in den &Papierkorb legen": "Put the original into the &trash",
    "Erst wenn das Ergebnis vollständig und geprüft ist; wo es keinen Papierkorb gibt, bleibt das Original.":
        "Only once the result is complete and checked; where there is no trash, the original stays.",
    "Im &Hintergrund arbeiten": "Work in the &background",
    "Höchstens die Hälfte der Prozessoren, mit niedrigster Priorität: langsamer, aber der Rechner bleibt flüssig.":
        "At most half the processors, at the lowest priority: slower, but the computer stays responsive.",
    "OK": "OK",
    "Neue GZIP-Datei": "New gzip file",
    "GZIP-Datei öffnen": "Open gzip file",
    "Beenden": "Quit",
    "Fortschritt": "Progress",
    "Wie viel der Arbeit an allen Dateien getan ist": "How much of the work on all files is done",
    "Statuszeile: welche Datei gerade bearbeitet wird, oder was getan wurde":
        "Status line: which file is being worked on, or what was done",
    "Geschwindigkeit und die Zeit, die die Arbeit noch braucht":
        "Speed and the time the work still needs",
    "Ordner öffnen": "Open folder",
    "Dateien": "Files",
    "Was aus jeder Datei geworden ist": "What became of each file",
}

path = pathlib.Path(__file__).with_name("zwingel_en.ts")
tree = ET.parse(path)
for message in tree.getroot().iter("message"):
    source = message.find("source").text
    translation = message.find("translation")
    if source in ENGLISH:
        translation.text = ENGLISH[source]
        translation.attrib.pop("type", None)
    else:
        translation.set("type", "unfinished")
tree.write(path, encoding="utf-8", xml_declaration=True)
