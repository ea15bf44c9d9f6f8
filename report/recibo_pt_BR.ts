<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>PreparedReceipt</name>
    <message>
        <source>Prepared receipts</source>
        <translation>Recibos preparados</translation>
    </message>
    <message>
        <source>%1 at byte %2</source>
        <translation>%1 no byte %2</translation>
    </message>
    <message>
        <source>Could not read &quot;%1&quot;: %2.</source>
        <translation>Não foi possível ler &quot;%1&quot;: %2.</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>não é um arquivo comum</translation>
    </message>
    <message>
        <source>Could not write &quot;%1&quot;: %2.</source>
        <translation>Não foi possível gravar &quot;%1&quot;: %2.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is larger than a prepared receipt can be (%2 KiB).</source>
        <translation>&quot;%1&quot; é maior do que um recibo preparado pode ser (%2 KiB).</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a prepared receipt: it is not JSON (%2).</source>
        <translation>&quot;%1&quot; não é um recibo preparado: não é JSON (%2).</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a prepared receipt.</source>
        <translation>&quot;%1&quot; não é um recibo preparado.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; was written by a newer version of the program (format version %2); this version reads version %3.</source>
        <translation>&quot;%1&quot; foi gravado por uma versão mais nova do programa (versão %2 do formato); esta versão lê a versão %3.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is damaged: the text &quot;%2&quot; is missing.</source>
        <translation>&quot;%1&quot; está danificado: falta o texto &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is damaged: the text &quot;%2&quot; holds a control character (%3) at position %4.</source>
        <translation>&quot;%1&quot; está danificado: o texto &quot;%2&quot; tem um caractere de controle (%3) na posição %4.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is damaged: &quot;%2&quot; is not a text.</source>
        <translation>&quot;%1&quot; está danificado: &quot;%2&quot; não é um texto.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is damaged: copies per sheet must be 1 or 2.</source>
        <translation>&quot;%1&quot; está danificado: as vias por folha devem ser 1 ou 2.</translation>
    </message>
</context>
<context>
    <name>TQuickRep</name>
    <message>
        <source>%1: the PDF could not be written (the disk is full).</source>
        <translation>%1: o PDF não pôde ser gravado (o disco está cheio).</translation>
    </message>
    <message>
        <source>%1: the PDF could not be written in full.</source>
        <translation>%1: o PDF não pôde ser gravado por inteiro.</translation>
    </message>
    <message>
        <source>Could not print on &quot;%1&quot;.</source>
        <translation>Não foi possível imprimir em &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>Could not go on printing on &quot;%1&quot;.</source>
        <translation>Não foi possível continuar a impressão em &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>Could not finish printing on &quot;%1&quot;.</source>
        <translation>Não foi possível concluir a impressão em &quot;%1&quot;.</translation>
    </message>
</context>
</TS>
