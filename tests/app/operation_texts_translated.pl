#!/usr/bin/perl
# Every Russian text that the card operations write (station/, issue/, perso/) stands in the table
# that gives each text its English beside it (station/OperatorText.cpp); code anywhere else there
# holds no Russian text that a window would have to show untranslated. Fails naming each such
# text. (That every row of the table has its English is checked by the table's own tests.)
use strict;
use warnings;
use utf8;
use open qw(:std :encoding(UTF-8));

my ($source_dir) = @ARGV;
my %tables = map { ("$source_dir/$_" => 1) } qw(station/OperatorText.cpp);

my @untranslated;
my $in_tables = 0;
for my $file (glob(join(' ', map { "$source_dir/$_/*.h $source_dir/$_/*.cpp" } qw(station issue perso)))) {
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
    for my $text ($code =~ m{"([^"\n]*\p{Cyrillic}[^"\n]*)"}g) {
        if ($tables{$file}) { ++$in_tables; next; }
        push(@untranslated, "$file: \"$text\"");
    }
}
die "no Russian text found in the table under $source_dir\n" unless $in_tables;
if (@untranslated) {
    print "FAILED: a Russian text outside the table of texts\n", map("  $_\n", @untranslated);
    exit 1;
}
print "$in_tables Russian texts, all in the table of texts\n";
