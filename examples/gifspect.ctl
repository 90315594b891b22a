; gifspect.ctl - settings of the gifspect door, read from the current
; directory when the door starts.
;
; One setting per line: a key and up to two values, separated by spaces.
; Keys and values are case-blind; values are stored upper-cased, so a name
; can't hold a space (only its first word is taken). A line whose first or
; second character is ";" is a comment. Numbers are decimal, or hexadecimal
; after a "$" ($3C is 60); a number that can't be read counts as 0.
; The active lines below give every setting its default value, but for
; BBSTYPE: this sample reads the DORINFO1.DEF beside it ("gifspect 1 NAME.GIF").

; ---- The BBS and its drop file ------------------------------------------
; BBSTYPE chooses the drop file that describes the caller:
;   EDIT     door facts from the command line
;   PCB14    PCBOARD.SYS, newer layout      PCB12   PCBOARD.SYS, older layout
;   WWIV     CHAIN.TXT                      QUICK   DORINFOn.DEF
;   RBBS     DORINFOn.DEF                   PHOENIX INFO.BBS
;   WILDCAT  CALLINFO.BBS                   DOOR32  DOOR32.SYS
;   DOORSYS  DOOR.SYS
; Without a BBSTYPE line no drop file is read. Any other word ends the door.
BBSTYPE QUICK
; COLOR1: DORINFO graphics values count one higher.
;COLOR1
; Names of the sysop and the board (one word each here).
SYSOPFIRST TARVO
SYSOPLAST KELMI
;BBSNAME LANTERN

; ---- The caller's line ----------------------------------------------------
; Serial port, 1 for COM1 (FORCECOM is the same key).
COMPORT 1
;FORCECOM 1
; INTERNAL: the door's own UART driver instead of the FOSSIL driver.
;INTERNAL
; Most minutes taken from the drop file.
MAXTIME 999

; ---- Status line ------------------------------------------------------------
; ON or OFF; OFF also stops the time-limit check. Any other word ends the door.
STATUS ON
; Status-line colours (the lookup program itself uses 12 on 1).
STARFORE 0
STATBACK 7

; ---- Colours and the local console -----------------------------------------
; PC colours: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown,
; 7 light grey, 8 dark grey, 9 light blue, 10 light green, 11 light cyan,
; 12 light red, 13 light magenta, 14 yellow, 15 white (backgrounds 0 to 7).
FOREGROUND 7
BACKGROUND 0
; Show one colour as another: REMAPFORE colour new-colour (both 0 to 15),
; REMAPBACK colour new-colour (both 0 to 7). Each colour is itself by default.
;REMAPFORE 14 12
;REMAPBACK 1 4
; COLOR: colours on the local console; MONO: none there.
COLOR
;MONO
; QUIET: no bells on the local console (the caller still gets them).
;QUIET
; FILTERALLOW: the sysop's ALT-F may hide digits on the local console.
;FILTERALLOW
; 43LINE: the local console in its 43-row (EGA) or 50-row (VGA) mode.
;43LINE

; ---- Pictures ----------------------------------------------------------------
; PREVIEW: after each picture's row, draw the picture itself on the caller's
; screen and the console (ON), ask the caller first (ASK), or not (OFF).
; Any other word ends the door.
PREVIEW OFF
; GIF89A: take GIF89a pictures as well as GIF87a ones.
;GIF89A

; ---- Sound card voice clips -------------------------------------------------
; SOUNDBLASTER: load the voice driver and the clip library at start-up.
;SOUNDBLASTER
SBINT 7
SBADDR 220
