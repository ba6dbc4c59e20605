#!/usr/bin/perl
# Every Russian text that the card operations (station/, issue/, perso/) write has its English
# translation in the "Operations" context of the .ts, printf values written as %1, %2, ... as the
# window's list of operation texts has them. Fails naming each text that the window could not
# translate.
use strict;
use warnings;
use utf8;
use open qw(:std :encoding(UTF-8));

my ($source_dir, $ts_file) = @ARGV;
my %entities = (lt => '<', gt => '>', amp => '&', apos => "'", quot => '"');
sub unescape { my ($t) = @_; $t =~ s/&(\w+);/$entities{$1}/g; return $t; }

open(my $ts, '<', $ts_file) or die "cannot read $ts_file\n";
my $xml = do { local $/; <$ts> };
my %translated;
for my $context ($xml =~ m{<context>(.*?)</context>}gs) {
    next unless $context =~ m{<name>Operations</name>};
    while ($context =~ m{<source>(.*?)</source>\s*<translation>(.*?)</translation>}gs) {
        $translated{unescape($1)} = unescape($2);
    }
}

my @missing;
my $checked = 0;
for my $file (glob("$source_dir/station/*.h $source_dir/station/*.cpp $source_dir/issue/*.cpp $source_dir/issue/*.h $source_dir/perso/*.cpp $source_dir/perso/*.h")) {
    open(my $in, '<', $file) or die "cannot read $file\n";
    # Code only: a comment starts at a "//" outside quotes.
    my $code = '';
    while (my $line = <$in>) {
        my $quoted = 0;
        for my $part (split(/(")/, $line)) {
            if ($part eq '"') { $quoted = !$quoted; $code .= $part; next; }
            if (!$quoted && $part =~ m{^(.*?)//}) { $code .= "$1\n"; last; }
            $code .= $part;
        }
    }
    # Adjacent literals are one text, as the compiler joins them.
    1 while $code =~ s/"([^"\n]*)"\s*"/"$1/;
    for my $text ($code =~ m{"([^"]*\p{Cyrillic}[^"]*)"}g) {
        my $n = 0;
        (my $pattern = $text) =~ s/%[-0-9.]*[dXxu]/'%' . ++$n/ge;
        ++$checked;
        push(@missing, "$file: \"$pattern\"") unless $translated{$pattern};
    }
}
die "no operation text found under $source_dir\n" unless $checked;
if (@missing) {
    print "FAILED: no English translation for\n", map("  $_\n", @missing);
    exit 1;
}
print "$checked operation texts have their translation\n";
