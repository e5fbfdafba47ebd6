<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>Batch</name>
    <message>
        <source>Datei %1 wird komprimiert.</source>
        <translation>Compressing %1.</translation>
    </message>
    <message>
        <source>Datei %1 wird dekomprimiert.</source>
        <translation>Decompressing %1.</translation>
    </message>
    <message>
        <source>Datei %1 von %2: %3 wird komprimiert.</source>
        <translation>File %1 of %2: compressing %3.</translation>
    </message>
    <message>
        <source>Datei %1 von %2: %3 wird dekomprimiert.</source>
        <translation>File %1 of %2: decompressing %3.</translation>
    </message>
    <message>
        <source>Fertig.</source>
        <translation>Done.</translation>
    </message>
    <message>
        <source>Das ist keine Datei auf diesem Rechner. Zwingel bearbeitet nur lokale Dateien.</source>
        <translation>That is not a file on this computer. Zwingel works on local files only.</translation>
    </message>
    <message>
        <source>Die vorhandene Datei %1 ist unverändert.</source>
        <translation>The existing file %1 is unchanged.</translation>
    </message>
    <message>
        <source>Datei %1 erfolgreich komprimiert.</source>
        <translation>File %1 compressed successfully.</translation>
    </message>
    <message>
        <source>Datei %1 erfolgreich dekomprimiert.</source>
        <translation>File %1 decompressed successfully.</translation>
    </message>
    <message>
        <source>Die neue Datei heißt %1; die vorhandene ist unverändert.</source>
        <translation>The new file is %1; the existing one is unchanged.</translation>
    </message>
    <message>
        <source>Datei %1 wurde nicht komprimiert: %2 gibt es schon und bleibt, wie sie ist.</source>
        <translation>File %1 was not compressed: %2 already exists and stays as it is.</translation>
    </message>
    <message>
        <source>Datei %1 wurde nicht dekomprimiert: %2 gibt es schon und bleibt, wie sie ist.</source>
        <translation>File %1 was not decompressed: %2 already exists and stays as it is.</translation>
    </message>
    <message>
        <source>Datei %1 konnte nicht komprimiert werden.</source>
        <translation>File %1 could not be compressed.</translation>
    </message>
    <message>
        <source>Datei %1 konnte nicht dekomprimiert werden.</source>
        <translation>File %1 could not be decompressed.</translation>
    </message>
    <message>
        <source>%1: gespeichert als %2</source>
        <translation>%1: saved as %2</translation>
    </message>
    <message>
        <source>%1: fehlgeschlagen. %2</source>
        <translation>%1: failed. %2</translation>
    </message>
    <message>
        <source>%1: übersprungen, %2 gibt es schon und bleibt, wie sie ist.</source>
        <translation>%1: skipped, %2 already exists and stays as it is.</translation>
    </message>
    <message>
        <source>%1: abgebrochen, es wurde nichts zurückgelassen.</source>
        <translation>%1: cancelled, nothing was left behind.</translation>
    </message>
    <message>
        <source>%1: nicht begonnen.</source>
        <translation>%1: not started.</translation>
    </message>
    <message>
        <source>Abgebrochen: %1 von %2 Dateien erledigt.</source>
        <translation>Cancelled: %1 of %2 files done.</translation>
    </message>
    <message>
        <source>%1 von %2 Dateien erledigt.</source>
        <translation>%1 of %2 files done.</translation>
    </message>
    <message>
        <source>Komprimiert: %1</source>
        <translation>Compressed: %1</translation>
    </message>
    <message>
        <source>Dekomprimiert: %1</source>
        <translation>Decompressed: %1</translation>
    </message>
    <message>
        <source>Fehlgeschlagen: %1</source>
        <translation>Failed: %1</translation>
    </message>
    <message>
        <source>Übersprungen: %1</source>
        <translation>Skipped: %1</translation>
    </message>
    <message>
        <source>Abgebrochen: %1</source>
        <translation>Cancelled: %1</translation>
    </message>
    <message>
        <source>Nicht begonnen: %1</source>
        <translation>Not started: %1</translation>
    </message>
    <message>
        <source>Datei %1 wird geprüft.</source>
        <translation>Checking %1.</translation>
    </message>
    <message>
        <source>Datei %1 von %2: %3 wird geprüft.</source>
        <translation>File %1 of %2: checking %3.</translation>
    </message>
    <message>
        <source>Datei %1 ist in Ordnung.</source>
        <translation>File %1 is intact.</translation>
    </message>
    <message>
        <source>Datei %1 konnte nicht geprüft werden.</source>
        <translation>File %1 could not be checked.</translation>
    </message>
    <message>
        <source>Datei %1 ist nicht in Ordnung.</source>
        <translation>File %1 is not intact.</translation>
    </message>
    <message>
        <source>%1: in Ordnung</source>
        <translation>%1: OK</translation>
    </message>
    <message>
        <source>Geprüft, in Ordnung: %1</source>
        <translation>Checked, intact: %1</translation>
    </message>
    <message>
        <source>Geprüft, nicht in Ordnung: %1</source>
        <translation>Checked, not intact: %1</translation>
    </message>
    <message>
        <source>Konnte nicht geprüft werden: %1</source>
        <translation>Could not be checked: %1</translation>
    </message>
    <message>
        <source>Die neue Datei heißt %1.</source>
        <translation>The new file is %1.</translation>
    </message>
    <message>
        <source>Abgebrochen: %1 von %2 Dateien geprüft.</source>
        <translation>Cancelled: %1 of %2 files checked.</translation>
    </message>
    <message>
        <source>%1 von %2 Dateien geprüft.</source>
        <translation>%1 of %2 files checked.</translation>
    </message>
    <message>
        <source>%1: nicht in Ordnung. %2</source>
        <translation>%1: not intact. %2</translation>
    </message>
    <message>
        <source>%1: konnte nicht geprüft werden. %2</source>
        <translation>%1: could not be checked. %2</translation>
    </message>
    <message>
        <source>%1 (in %2)</source>
        <translation>%1 (in %2)</translation>
    </message>
    <message>
        <source>Das Original ist im Papierkorb.</source>
        <translation>The original is in the trash.</translation>
    </message>
    <message>
        <source>Das Original bleibt: an seinem Ort gibt es keinen Papierkorb.</source>
        <translation>The original stays: there is no trash where it is.</translation>
    </message>
    <message>
        <source>Das Original bleibt: das Ergebnis ließ sich nicht bestätigen.</source>
        <translation>The original stays: the result could not be confirmed.</translation>
    </message>
    <message>
        <source>Das Original bleibt: der Papierkorb hat es nicht angenommen.</source>
        <translation>The original stays: the trash did not take it.</translation>
    </message>
    <message>
        <source>Originale im Papierkorb: %1</source>
        <translation>Originals in the trash: %1</translation>
    </message>
    <message>
        <source>Das Komprimieren von %1 wurde abgebrochen. Es wurde nichts zurückgelassen.</source>
        <translation>Compressing %1 was cancelled. Nothing was left behind.</translation>
    </message>
    <message>
        <source>Das Dekomprimieren von %1 wurde abgebrochen. Es wurde nichts zurückgelassen.</source>
        <translation>Decompressing %1 was cancelled. Nothing was left behind.</translation>
    </message>
    <message>
        <source>Das Prüfen von %1 wurde abgebrochen.</source>
        <translation>Checking %1 was cancelled.</translation>
    </message>
    <message>
        <source>%1: in Ordnung, %2 Einträge</source>
        <translation>%1: OK, %2 entries</translation>
    </message>
    <message>
        <source>Datei %1 konnte nicht ganz dekomprimiert werden.</source>
        <translation>File %1 could not be decompressed in full.</translation>
    </message>
    <message>
        <source>Ordner %1 wird komprimiert.</source>
        <translation>Compressing folder %1.</translation>
    </message>
    <message>
        <source>%1 von %2: Ordner %3 wird komprimiert.</source>
        <translation>%1 of %2: compressing folder %3.</translation>
    </message>
    <message>
        <source>Ordner %1 erfolgreich komprimiert.</source>
        <translation>Folder %1 compressed successfully.</translation>
    </message>
    <message>
        <source>Ordner %1 konnte nicht komprimiert werden.</source>
        <translation>Folder %1 could not be compressed.</translation>
    </message>
    <message>
        <source>Ordner %1 wurde nicht komprimiert: %2 gibt es schon und bleibt, wie sie ist.</source>
        <translation>Folder %1 was not compressed: %2 already exists and stays as it is.</translation>
    </message>
    <message>
        <source>Archiv %1 erfolgreich entpackt: %2</source>
        <translation>Archive %1 unpacked successfully: %2</translation>
    </message>
    <message>
        <source>Archiv %1 konnte nicht entpackt werden.</source>
        <translation>Archive %1 could not be unpacked.</translation>
    </message>
    <message>
        <source>Archiv %1 wurde nicht entpackt: %2 gibt es schon und bleibt, wie es ist.</source>
        <translation>Archive %1 was not unpacked: %2 already exists and stays as it is.</translation>
    </message>
    <message>
        <source>Das Entpacken von %1 wurde abgebrochen. Es wurde nichts zurückgelassen.</source>
        <translation>Unpacking %1 was cancelled. Nothing was left behind.</translation>
    </message>
    <message>
        <source>%1 von %2: %3</source>
        <translation>%1 of %2: %3</translation>
    </message>
    <message>
        <source>Das vorhandene %1 ist unverändert.</source>
        <translation>The existing %1 is unchanged.</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>zwingel: unbekannte Option %1 (Dateinamen, die mit - beginnen, bitte nach -- angeben)
</source>
        <translation>zwingel: unknown option %1 (give file names that begin with - after --)
</translation>
    </message>
    <message>
        <source>zwingel: --test braucht eine DATEI
</source>
        <translation>zwingel: --test needs a FILE
</translation>
    </message>
    <message>
        <source>Aufruf: zwingel [OPTION] [--] [DATEI …]

Zwingel komprimiert jede DATEI zu DATEI.gz und dekomprimiert jede GZIP-Datei (am Inhalt
erkannt) in ihrem Ordner, eine nach der anderen, im Fenster von Zwingel. Ohne DATEI öffnet
sich nur das Fenster. Ein Ordner wird zu ORDNER.tar.gz, ein Tar-Archiv (.tar.gz, .tgz)
zu dem Ordner, den es enthält.

  -t, --test        jede DATEI prüfen, ohne etwas zu schreiben, eine Zeile je Datei;
                    Status 0, wenn alle in Ordnung sind, sonst 1 (ohne Fenster)
  --test-in-window  jede DATEI im Fenster prüfen
  --fast            schneller komprimieren, die Dateien werden etwas größer
  --best            etwas kleinere Dateien, dauert deutlich länger
  --trash           das Original in den Papierkorb legen, sobald das Ergebnis
                    vollständig und geprüft ist
  --background      im Hintergrund arbeiten: höchstens die Hälfte der
                    Prozessoren, niedrigste Priorität
  --keep-tar        ein Tar-Archiv nur zur .tar-Datei dekomprimieren
  --tar-folder      ein Tar-Archiv zu seinem Ordner entpacken (Voreinstellung)
                    (diese gelten für diesen Aufruf; sonst gelten die
                    Einstellungen des Fensters)
  -h, --help        diese Hilfe zeigen und beenden
  -V, --version     die Version zeigen und beenden
  --                alle weiteren Wörter sind Dateinamen, auch wenn sie mit - beginnen
</source>
        <translation>Usage: zwingel [OPTION] [--] [FILE …]

Zwingel compresses each FILE into FILE.gz and decompresses each gzip file (known by its
content) in its folder, one after the other, in Zwingel's window. Without a FILE only the
window opens. A folder becomes FOLDER.tar.gz, a tar archive (.tar.gz, .tgz) the folder
it holds.

  -t, --test        check each FILE without writing anything, one line per file;
                    status 0 when all are intact, 1 otherwise (no window)
  --test-in-window  check each FILE in the window
  --fast            compress faster; the files come out somewhat larger
  --best            somewhat smaller files, takes much longer
  --trash           put the original into the trash once the result is
                    complete and checked
  --background      work in the background: at most half the processors,
                    the lowest priority
  --keep-tar        decompress a tar archive only into its .tar file
  --tar-folder      unpack a tar archive into its folder (the default)
                    (these hold for this run; otherwise the window's
                    settings hold)
  -h, --help        show this help and exit
  -V, --version     show the version and exit
  --                every further word is a file name, even one that begins with -
</translation>
    </message>
</context>
<context>
    <name>DesktopBus</name>
    <message>
        <source>Ordner öffnen</source>
        <translation>Open folder</translation>
    </message>
</context>
<context>
    <name>Progress</name>
    <message>
        <source>,</source>
        <comment>decimal separator</comment>
        <translation>.</translation>
    </message>
    <message>
        <source>%1 h %2 min</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>%1 h</source>
        <translation>%1 h</translation>
    </message>
    <message>
        <source>%1 min %2 s</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 MB/s, noch etwa %2</source>
        <translation>%1 MB/s, about %2 left</translation>
    </message>
    <message>
        <source>%1 % – %2</source>
        <translation>%1% – %2</translation>
    </message>
    <message>
        <source>Fertig: 1 Datei in %1</source>
        <translation>Done: 1 file in %1</translation>
    </message>
    <message>
        <source>Fertig: %1 Dateien in %2</source>
        <translation>Done: %1 files in %2</translation>
    </message>
    <message>
        <source>%1 fehlgeschlagen</source>
        <translation>%1 failed</translation>
    </message>
    <message>
        <source>%1 nicht in Ordnung</source>
        <translation>%1 not intact</translation>
    </message>
    <message>
        <source>%1 übersprungen</source>
        <translation>%1 skipped</translation>
    </message>
    <message>
        <source>%1 abgebrochen</source>
        <translation>%1 cancelled</translation>
    </message>
    <message>
        <source>%1 nicht begonnen</source>
        <translation>%1 not started</translation>
    </message>
    <message>
        <source>Fertig: %1 von 1 Datei, %2, in %3</source>
        <translation>Done: %1 of 1 file, %2, in %3</translation>
    </message>
    <message>
        <source>Fertig: %1 von %2 Dateien, %3, in %4</source>
        <translation>Done: %1 of %2 files, %3, in %4</translation>
    </message>
</context>
<context>
    <name>Reason</name>
    <message>
        <source>Die Datei wurde nicht gefunden.</source>
        <translation>The file was not found.</translation>
    </message>
    <message>
        <source>Das ist keine Datei, sondern ein Ordner oder Gerät.</source>
        <translation>That is not a file but a folder or a device.</translation>
    </message>
    <message>
        <source>Die Datei ist keine GZIP-Datei.</source>
        <translation>The file is not a gzip file.</translation>
    </message>
    <message>
        <source>Die Daten sind beschädigt: die Prüfsumme (CRC-32) stimmt nicht.</source>
        <translation>The data is damaged: the checksum (CRC-32) does not match.</translation>
    </message>
    <message>
        <source>Die Daten sind beschädigt: die gespeicherte Länge stimmt nicht.</source>
        <translation>The data is damaged: the stored length does not match.</translation>
    </message>
    <message>
        <source>Die komprimierten Daten sind beschädigt.</source>
        <translation>The compressed data is damaged.</translation>
    </message>
    <message>
        <source>Die GZIP-Datei ist unvollständig: sie endet zu früh.</source>
        <translation>The gzip file is incomplete: it ends too early.</translation>
    </message>
    <message>
        <source>Eine Datei dieses Namens gibt es schon: %1</source>
        <translation>A file of this name already exists: %1</translation>
    </message>
    <message>
        <source>Die Berechtigung fehlt. Bitte die Zugriffsrechte der Datei und des Ordners prüfen.</source>
        <translation>Permission denied. Please check the access rights of the file and its folder.</translation>
    </message>
    <message>
        <source>Der Datenträger ist voll. Es wurde nichts zurückgelassen; bitte Platz schaffen und es noch einmal versuchen.</source>
        <translation>The disk is full. Nothing was left behind; please free some space and try again.</translation>
    </message>
    <message>
        <source>Die Datei wird von einem anderen Programm benutzt. Bitte das andere Programm beenden und es noch einmal versuchen.</source>
        <translation>The file is in use by another program. Please close that program and try again.</translation>
    </message>
    <message>
        <source>Der Vorgang wurde abgebrochen. Es wurde nichts zurückgelassen.</source>
        <translation>The operation was cancelled. Nothing was left behind.</translation>
    </message>
    <message>
        <source>Die Datei konnte nicht gelesen werden.</source>
        <translation>The file could not be read.</translation>
    </message>
    <message>
        <source>Die neue Datei konnte nicht geschrieben werden. Es wurde nichts zurückgelassen.</source>
        <translation>The new file could not be written. Nothing was left behind.</translation>
    </message>
    <message>
        <source>Das Entpackte liegt in %1, ist aber ab einer unbekannten Stelle falsch.</source>
        <translation>What was decompressed is in %1, but it is wrong from an unknown point on.</translation>
    </message>
    <message>
        <source>Der bis zum Ende der Datei entpackte Teil liegt in %1; er ist ungeprüft.</source>
        <translation>The part decompressed up to the end of the file is in %1; it is unchecked.</translation>
    </message>
    <message>
        <source>Der bis zum Fehler entpackte Teil liegt in %1; auch er kann schon falsch sein.</source>
        <translation>The part decompressed up to the error is in %1; it may already be wrong too.</translation>
    </message>
    <message>
        <source>(beschädigt)</source>
        <translation>(damaged)</translation>
    </message>
    <message>
        <source>Das Tar-Archiv in der GZIP-Datei ist beschädigt oder unvollständig.</source>
        <translation>The tar archive inside the gzip file is damaged or incomplete.</translation>
    </message>
    <message>
        <source>Die entpackten Einträge (%2) liegen in %1, können aber falsch sein.</source>
        <translation>The unpacked entries (%2) are in %1, but they may be wrong.</translation>
    </message>
    <message>
        <source>Was vor dem Fehler vollständig war (Einträge: %2), liegt in %1; es ist ungeprüft.</source>
        <translation>What was complete before the error (entries: %2) is in %1; it is unchecked.</translation>
    </message>
    <message>
        <source>%1 Eintrag übersprungen: %2.</source>
        <translation>%1 entry skipped: %2.</translation>
    </message>
    <message>
        <source>%1 Einträge übersprungen: %2.</source>
        <translation>%1 entries skipped: %2.</translation>
    </message>
    <message>
        <source>%1 Eintrag umbenannt, weil sein Name schon vergeben war: %2.</source>
        <translation>%1 entry renamed because its name was taken: %2.</translation>
    </message>
    <message>
        <source>%1 Einträge umbenannt, weil ihr Name schon vergeben war: %2.</source>
        <translation>%1 entries renamed because their names were taken: %2.</translation>
    </message>
    <message>
        <source>und %1 weitere</source>
        <translation>and %1 more</translation>
    </message>
    <message>
        <source>Im Ordner konnte %2 nicht gelesen werden. Es wurde nichts zurückgelassen.</source>
        <translation>%2 in the folder could not be read. Nothing was left behind.</translation>
    </message>
    <message>
        <source>Im Ordner hat sich %2 beim Lesen verändert. Es wurde nichts zurückgelassen; bitte es noch einmal versuchen, wenn die Datei fertig ist.</source>
        <translation>%2 in the folder changed while it was read. Nothing was left behind; please try again once the file is finished.</translation>
    </message>
    <message>
        <source>Weder der gespeicherte Name noch der Name der GZIP-Datei ergibt einen Namen für die entpackte Datei. Bitte die GZIP-Datei umbenennen, etwa in NAME.gz.</source>
        <translation>Neither the stored name nor the gzip file's own name gives a name for the decompressed file. Please rename the gzip file, for example to NAME.gz.</translation>
    </message>
    <message>
        <source>Nach den GZIP-Daten stehen %2 Bytes, die sich nicht lesen ließen; es kann ein Teil fehlen.</source>
        <translation>After the gzip data come %2 bytes that could not be read; a part may be missing.</translation>
    </message>
    <message>
        <source>Was davor stand, ist geprüft und liegt in %1.</source>
        <translation>What came before them is verified and is in %1.</translation>
    </message>
</context>
<context>
    <name>Status</name>
    <message>
        <source>Datei %1 wird komprimiert.</source>
        <translation>Compressing %1.</translation>
    </message>
    <message>
        <source>Datei %1 wird dekomprimiert.</source>
        <translation>Decompressing %1.</translation>
    </message>
    <message>
        <source>Datei %1 wird geprüft.</source>
        <translation>Checking %1.</translation>
    </message>
    <message>
        <source>Ordner %1 wird komprimiert: %2</source>
        <translation>Compressing folder %1: %2</translation>
    </message>
    <message>
        <source>Ordner %1 wird komprimiert.</source>
        <translation>Compressing folder %1.</translation>
    </message>
    <message>
        <source>Archiv %1 wird entpackt: %2</source>
        <translation>Unpacking archive %1: %2</translation>
    </message>
    <message>
        <source>Archiv %1 wird entpackt.</source>
        <translation>Unpacking archive %1.</translation>
    </message>
</context>
<context>
    <name>SummaryBox</name>
    <message>
        <source>Dateien</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>Was aus jeder Datei geworden ist</source>
        <translation>What became of each file</translation>
    </message>
</context>
<context>
    <name>TGZIPForm</name>
    <message>
        <source>Zwingel</source>
        <translation>Zwingel</translation>
    </message>
    <message>
        <source>&amp;Neue GZIP-Datei</source>
        <translation>&amp;New gzip file</translation>
    </message>
    <message>
        <source>GZIP-Datei ö&amp;ffnen</source>
        <translation>&amp;Open gzip file</translation>
    </message>
    <message>
        <source>B&amp;eenden</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>Hält die laufende Arbeit an (Esc)</source>
        <translation>Stops the running work (Esc)</translation>
    </message>
    <message>
        <source>&amp;Abbrechen</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>Fortschritt</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>Zwingel – Dateien mit GZIP komprimieren und dekomprimieren</source>
        <translation>Zwingel – compress and decompress files with gzip</translation>
    </message>
    <message>
        <source>Suchen in:</source>
        <translation>Look in:</translation>
    </message>
    <message>
        <source>Dateiname:</source>
        <translation>File name:</translation>
    </message>
    <message>
        <source>Dateityp:</source>
        <translation>Files of type:</translation>
    </message>
    <message>
        <source>Ö&amp;ffnen</source>
        <translation>&amp;Open</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Die Datei %1 gibt es schon.</source>
        <translation>The file %1 already exists.</translation>
    </message>
    <message>
        <source>„Ersetzen“ legt die neue Datei an ihre Stelle, sobald sie fertig ist. „Beide behalten“ speichert die neue Datei als %1.</source>
        <translation>“Replace” puts the new file in its place once it is complete. “Keep both” saves the new file as %1.</translation>
    </message>
    <message>
        <source>&amp;Ersetzen</source>
        <translation>&amp;Replace</translation>
    </message>
    <message>
        <source>&amp;Beide behalten</source>
        <translation>&amp;Keep both</translation>
    </message>
    <message>
        <source>Alle Dateien (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <source>Für alle &amp;weiteren Dateien</source>
        <translation>For all &amp;further files</translation>
    </message>
    <message>
        <source>Zwingel arbeitet noch. Die Arbeit abbrechen und beenden?</source>
        <translation>Zwingel is still working. Stop the work and quit?</translation>
    </message>
    <message>
        <source>Von der laufenden Datei bleibt nichts zurück; die übrigen Dateien werden nicht begonnen.</source>
        <translation>Nothing of the running file is left behind; the remaining files are not started.</translation>
    </message>
    <message>
        <source>Abbrechen und b&amp;eenden</source>
        <translation>Stop and &amp;quit</translation>
    </message>
    <message>
        <source>&amp;Weiterarbeiten</source>
        <translation>&amp;Keep working</translation>
    </message>
    <message>
        <source>Dateien komprimieren</source>
        <translation>Compress files</translation>
    </message>
    <message>
        <source>GZIP-Dateien dekomprimieren</source>
        <translation>Decompress gzip files</translation>
    </message>
    <message>
        <source>Neue GZIP-Datei</source>
        <translation>New gzip file</translation>
    </message>
    <message>
        <source>Wählt Dateien und komprimiert jede zu einer GZIP-Datei daneben</source>
        <translation>Chooses files and compresses each into a gzip file beside it</translation>
    </message>
    <message>
        <source>GZIP-Datei öffnen</source>
        <translation>Open gzip file</translation>
    </message>
    <message>
        <source>Wählt GZIP-Dateien und dekomprimiert jede in die Datei daneben, die sie enthält</source>
        <translation>Chooses gzip files and decompresses each into the file it holds, beside it</translation>
    </message>
    <message>
        <source>Beenden</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>Schließt Zwingel</source>
        <translation>Closes Zwingel</translation>
    </message>
    <message>
        <source>Wie viel der Arbeit an allen Dateien getan ist</source>
        <translation>How much of the work on all files is done</translation>
    </message>
    <message>
        <source>Statuszeile: welche Datei gerade bearbeitet wird, oder was getan wurde</source>
        <translation>Status line: which file is being worked on, or what was done</translation>
    </message>
    <message>
        <source>Geschwindigkeit und die Zeit, die die Arbeit noch braucht</source>
        <translation>Speed and the time the work still needs</translation>
    </message>
    <message>
        <source>Einstellungen</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Einstellungen (Strg+,)</source>
        <translation>Settings (Ctrl+,)</translation>
    </message>
    <message>
        <source>Wie klein die GZIP-Dateien werden</source>
        <translation>How small the gzip files get</translation>
    </message>
    <message>
        <source>&amp;Schneller</source>
        <translation>&amp;Faster</translation>
    </message>
    <message>
        <source>&amp;Normal</source>
        <translation>&amp;Normal</translation>
    </message>
    <message>
        <source>Ausgewogen zwischen Zeit und Größe.</source>
        <translation>Balanced between time and size.</translation>
    </message>
    <message>
        <source>&amp;Kleiner</source>
        <translation>&amp;Smaller</translation>
    </message>
    <message>
        <source>Original in den &amp;Papierkorb legen</source>
        <translation>Put the original into the &amp;trash</translation>
    </message>
    <message>
        <source>Erst wenn das Ergebnis vollständig und geprüft ist; wo es keinen Papierkorb gibt, bleibt das Original.</source>
        <translation>Only once the result is complete and checked; where there is no trash, the original stays.</translation>
    </message>
    <message>
        <source>Im &amp;Hintergrund arbeiten</source>
        <translation>Work in the &amp;background</translation>
    </message>
    <message>
        <source>Höchstens die Hälfte der Prozessoren, mit niedrigster Priorität: langsamer, aber der Rechner bleibt flüssig.</source>
        <translation>At most half the processors, at the lowest priority: slower, but the computer stays responsive.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Braucht weniger Zeit, die Dateien werden etwas größer.</source>
        <translation>Takes less time; the files come out somewhat larger.</translation>
    </message>
    <message>
        <source>Die Dateien werden etwas kleiner, es dauert aber deutlich länger.</source>
        <translation>The files come out somewhat smaller, but it takes much longer.</translation>
    </message>
    <message>
        <source>GZIP-Dateien (*.gz, *.tgz, *.svgz, …)</source>
        <translation>Gzip files (*.gz, *.tgz, *.svgz, …)</translation>
    </message>
    <message>
        <source>Ordner:</source>
        <translation>Folder:</translation>
    </message>
    <message>
        <source>Ordner (zu .tar.gz)</source>
        <translation>Folders (to .tar.gz)</translation>
    </message>
    <message>
        <source>Ordner &amp;komprimieren</source>
        <translation>&amp;Compress folder</translation>
    </message>
    <message>
        <source>&amp;Tar-Archive zu ihrem Ordner entpacken</source>
        <translation>&amp;Unpack tar archives into their folder</translation>
    </message>
    <message>
        <source>Eine .tar.gz- oder .tgz-Datei wird in einem Schritt zu dem Ordner, den sie enthält. Aus: sie wird zur .tar-Datei.</source>
        <translation>A .tar.gz or .tgz file becomes the folder it holds, in one step. Off: it becomes the .tar file.</translation>
    </message>
    <message>
        <source>Den Ordner %1 gibt es schon.</source>
        <translation>The folder %1 already exists.</translation>
    </message>
    <message>
        <source>„Beide behalten“ speichert den neuen Ordner als %1; ein vorhandener Ordner wird nie ersetzt.</source>
        <translation>“Keep both” saves the new folder as %1; an existing folder is never replaced.</translation>
    </message>
</context>
</TS>