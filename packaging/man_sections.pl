# Run as `perl -0pi man_sections.pl PAGE` on a page help2man made from torvel-cli --help: the help's
# plain-text parts become sections of their own, and its examples keep their lines.
s/^\.SS "Settings file:"$/.SH SETTINGS/m;
s/^\.SS "Exit status:"$/.SH "EXIT STATUS"/m;
# An indented block of a settings file's lines or of command lines: not filled into one paragraph.
s/^\.IP\n((?:(?:\[|torvel\\-cli )[^\n]*\n)+)/.IP\n.nf\n$1.fi\n/mg;
